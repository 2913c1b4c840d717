// Median time of `list` on a full history, against Python's json.load of the same file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "publisher/engine.h"
#include "publisher/store.h"

namespace {

using namespace quorvello::publisher;
using SteadyClock = std::chrono::steady_clock;

// An odd count, so median returns one real middle run.
constexpr int kRuns = 15;

// Sorts a copy and returns the element at size/2; for 15 runs that is the 8th smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Builds 100 jobs and saves them in one save. It returns false, with the message on stderr, when
// the store cannot be opened or saved.
bool fill_history(const std::filesystem::path &dir) {
    auto store = Store::open(dir);
    if (!store) {
        std::fprintf(stderr, "%s\n", store.error().message.c_str());
        return false;
    }
    std::string markdown;
    // Appends paragraphs until the body reaches 262,080 bytes (256 KiB minus 64); the last
    // paragraph may overshoot slightly. All 100 jobs share this body, so the history carries about
    // 25 MiB of Markdown.
    for (std::size_t i = 0; markdown.size() < 262144 - 64; ++i) {
        markdown += "Paragraph " + std::to_string(i) +
                    " with *emphasis*, a [link](https://e.example/" + std::to_string(i) +
                    ") and text.\n\n";
    }
    for (int i = 0; i < 100; ++i) {
        Job job;
        // One simulated X target with empty remaining fields, used both in the submission and in
        // its delivery.
        const Target target{Platform::X, Mode::Simulation, "", "", ""};
        job.submission = {"bench-" + std::to_string(i),
                          "Benchmark article " + std::to_string(i),
                          markdown,
                          {target}};
        // Creation times step by one second from a fixed base, so every job's value differs.
        job.created_at = 1700000000 + static_cast<std::uint64_t>(i);
        job.deliveries.push_back(Delivery{target, Status::Simulated,
                                          "Simulation complete. Nothing was sent.", std::nullopt,
                                          std::nullopt});
        // Jobs go straight into the store's in-memory database; nothing reaches disk until save.
        store->database().jobs.push_back(std::move(job));
    }
    auto saved = store->save();
    if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error().message.c_str());
    }
    return saved.has_value();
}

// Processor time of this process: on a busy machine it shows the cost without the waiting.
double cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Converts to milliseconds; for example, 2 s and 500,000 ns give 2000.5 ms.
    // CLOCK_PROCESS_CPUTIME_ID counts every thread of this process.
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct PeerTimes {
    // -1 marks a figure that could not be measured.
    double wall_ms = -1;
    double cpu_ms = -1;
};

/// Medians of Python's json.load of the same file, wall and processor time.
PeerTimes python_medians(const std::filesystem::path &file) {
    // The script is passed inline; the double-quoted shell argument keeps its newlines, and the
    // file path arrives as sys.argv[1]. Python times each json.load itself, so interpreter
    // start-up stays out of both medians.
    const std::string command = "python3 -c \"import json,time,statistics,sys\n"
                                "w=[];c=[]\n"
                                "for _ in range(" +
                                std::to_string(kRuns) +
                                "):\n"
                                "  s=time.perf_counter();p=time.process_time()\n"
                                "  json.load(open(sys.argv[1],'rb'))\n"
                                "  w.append((time.perf_counter()-s)*1000)\n"
                                "  c.append((time.process_time()-p)*1000)\n"
                                "print(statistics.median(w),statistics.median(c))\" '" +
                                file.string() + "'";
    PeerTimes times;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return times;
    }
    // Anything other than two numbers resets both fields to -1, which main reports as unavailable.
    if (std::fscanf(pipe, "%lf %lf", &times.wall_ms, &times.cpu_ms) != 2) {
        times = PeerTimes{};
    }
    ::pclose(pipe);
    return times;
}

} // namespace

int main(int argc, char **argv) {
    // With --data-dir DIR the history already there is listed and kept (the workspace bench
    // compares the page's refresh with this time on the same file, in turns).
    const bool given = argc == 3 && std::string_view(argv[1]) == "--data-dir";
    // Without the flag, a fresh folder named after this process id is filled and then deleted at
    // the end. With it, the existing history is only read and is left in place.
    const auto dir = given ? std::filesystem::path(argv[2])
                           : std::filesystem::temp_directory_path() /
                                 ("quorvello-publisher-bench-" + std::to_string(::getpid()));
    if (!given) {
        std::filesystem::create_directories(dir);
        if (!fill_history(dir)) {
            return 1;
        }
    }
    // Size of the history file, read once before the runs and printed in MiB.
    const auto bytes = std::filesystem::file_size(dir / "jobs.json");
    const nlohmann::json request = {{"op", "list"}};
    std::vector<double> times;
    std::vector<double> cpu_times;
    for (int i = 0; i < kRuns; ++i) {
        const double cpu_start = cpu_ms();
        const auto start = SteadyClock::now();
        // Each run is one full list request with network denied; the timing covers everything
        // handle_request does for it.
        auto result = handle_request(dir, request, NetworkAccess::Denied);
        const auto stop = SteadyClock::now();
        // A list that fails or does not return exactly 100 entries stops the bench, so a history
        // given with --data-dir must also hold 100 jobs.
        if (!result || result->size() != 100) {
            std::fprintf(stderr, "list failed\n");
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        cpu_times.push_back(cpu_ms() - cpu_start);
    }
    const double ours = median(times);
    const double ours_cpu = median(cpu_times);
    const PeerTimes peer = python_medians(dir / "jobs.json");
    std::printf("history: 100 jobs, %.1f MiB\n", static_cast<double>(bytes) / (1024.0 * 1024.0));
    // The 150 ms goal is judged on the wall-clock median only.
    std::printf("list (lock + read + decode): median %.1f ms wall, %.1f ms processor, over %d "
                "runs (goal <= 150 ms: %s)\n",
                ours, ours_cpu, kRuns, ours <= 150.0 ? "met" : "MISSED");
    // Ratios are printed only when Python produced a positive wall time.
    if (peer.wall_ms > 0) {
        std::printf("peer python3 json.load: median %.1f ms wall, %.1f ms processor; ratio "
                    "ours/peer %.2f wall, %.2f processor\n",
                    peer.wall_ms, peer.cpu_ms, ours / peer.wall_ms, ours_cpu / peer.cpu_ms);
    } else {
        std::printf("peer python3 json.load: unavailable\n");
    }
    if (!given) {
        std::filesystem::remove_all(dir);
    }
    return 0;
}
