// quorvello: the desktop app. `quorvello publisher …` runs the publishing engine on one
// request instead; it is handled before any GTK set-up and needs no display.
#include "host/app_context.h"
#include "host/shell/desktop_app.h"
#include "publisher/cli.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "publisher") {
        return quorvello::publisher::run_publisher_cli(argc, argv);
    }

    auto context = quorvello::host::build_app_context();
    if (!context) {
        std::fprintf(stderr, "quorvello: %s\n", context.error().c_str());
        return 101;
    }
    return quorvello::host::shell::run_desktop_app(*context, argv[0], arguments);
}
