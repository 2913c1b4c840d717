// libquorvello-publisher.so: `quorvello publisher` (libcurl, OpenSSL), loaded by the launcher
// only for that command (lazy_parts.cpp).
#include "cli/parts/part_tables.h"
#include "cli/publisher/cli.h"

#include <cstdio>

namespace {

using namespace quorvello;

int run(int argc, char **argv) noexcept {
    try {
        return publisher::run_publisher_cli(argc, argv);
    } catch (...) {
        std::fputs("quorvello: Publishing failed: the program ran out of memory.\n", stderr);
        return 1;
    }
}

} // namespace

extern "C" [[gnu::visibility("default")]] const parts::PublisherPartTable quorvello_publisher_part{
    {parts::kPartTableVersion, parts::kPartBuild},
    &run,
};
