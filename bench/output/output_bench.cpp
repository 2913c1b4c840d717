// Writes a 16 MiB output through the no-overwrite write (temporary file, flush, no-replace
// rename, folder flush) and, in turns with it, copies the same bytes with `cp` followed by
// `sync` into the same folder; prints both medians and their ratio.

#include "bench/timing.h"
#include "host/output/output_file.h"
#include "host/output/output_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

// Runs a program with its arguments (no shell) and waits for it; true when it exited with 0.
bool run(std::vector<std::string> arguments) {
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 11;
    const fs::path folder =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "quorvello-output-bench";
    fs::remove_all(folder);
    fs::create_directories(folder);

    std::vector<std::uint8_t> bytes(quorvello::host::output::kMaxOutputBytes);
    std::mt19937_64 random(18);
    for (std::uint8_t &byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    const fs::path source = folder / "source.bin";
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!run({"sync"})) {
        std::fprintf(stderr, "sync could not be run\n");
        return 1;
    }

    int round = 0;
    std::vector<double> ours;
    std::vector<double> peer;
    // In turns, so a change of load on the machine touches both sides alike.
    for (int i = 0; i < runs; ++i) {
        const fs::path target = folder / ("ours-" + std::to_string(round) + ".bin");
        const fs::path copy = folder / ("cp-" + std::to_string(round) + ".bin");
        ++round;
        bool ok = true;
        ours.push_back(quorvello::bench::median_ms(1, [&] {
            ok = ok && quorvello::host::output::write_output_file(target, bytes).has_value();
        }));
        peer.push_back(quorvello::bench::median_ms(1, [&] {
            ok = ok && run({"cp", source.string(), copy.string()}) && run({"sync"});
        }));
        if (!ok) {
            std::fprintf(stderr, "a write failed\n");
            return 1;
        }
        fs::remove(target);
        fs::remove(copy);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(peer.begin(), peer.end());
    const double our_median = ours[ours.size() / 2];
    const double peer_median = peer[peer.size() / 2];
    std::printf("16 MiB output, %d runs each, in %s\n", runs, folder.c_str());
    std::printf(
        "  write_output_file (temporary, fsync, no-replace rename, folder fsync): %8.1f ms\n",
        our_median);
    std::printf("  cp + sync:                                                          %8.1f ms\n",
                peer_median);
    std::printf("  ratio ours / (cp + sync): %.2f (goal <= 2)\n", our_median / peer_median);
    fs::remove_all(folder);
    return 0;
}
