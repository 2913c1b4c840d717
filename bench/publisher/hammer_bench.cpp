// Eight command-line processes share one data directory: every refusal must be the busy
// sentence, the history must always parse and end with exactly the jobs that were kept.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

// Passed to posix_spawn so each CLI process inherits this process's environment.
extern char **environ;

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Compared byte for byte with the child's whole standard error, trailing newline included, so any
// other wording counts as a wrong refusal.
constexpr const char *kBusy = "Publisher is busy. Try again shortly.\n";

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// exit_code stays -1 when the spawn fails or the child does not exit normally. out and err stay
// empty when the spawn fails.
struct Answer {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Atomic so concurrent workers always draw distinct numbers and never share scratch file names.
std::atomic<unsigned> g_counter{0};

// Writes the request's JSON to a .in file and starts the CLI with standard input read from it and
// standard output and error going to .out and .err. It then waits, reads both output files back
// and deletes all three.
Answer run_cli(const std::filesystem::path &data, const std::filesystem::path &scratch,
               const json &request) {
    const auto stem = scratch / ("r" + std::to_string(g_counter.fetch_add(1)));
    const std::string in = stem.string() + ".in";
    const std::string out = stem.string() + ".out";
    const std::string err = stem.string() + ".err";
    std::ofstream(in, std::ios::binary) << request.dump();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = QUORVELLO_PUBLISHER_CLI;
    std::string dir_flag = "--data-dir";
    std::string dir = data.string();
    // argv needs non-const char pointers, hence the local string copies.
    char *argv[] = {program.data(), dir_flag.data(), dir.data(), nullptr};
    pid_t pid = -1;
    Answer answer;
    // posix_spawn does no PATH search, so argv[0] must be a usable path. When the spawn fails,
    // nothing is waited for and the Answer keeps its defaults.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        answer.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        answer.out = read_file(out);
        answer.err = read_file(err);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return answer;
}

// Shared by every worker and changed only under mutex. kept holds ids left unarchived on purpose,
// wrong collects unexpected refusals, answered counts calls that exited 0, and busy counts busy
// refusals.
struct Tally {
    std::mutex mutex;
    std::set<std::string> kept;
    std::vector<std::string> wrong;
    long answered = 0;
    long busy = 0;
};

/// Sends `request` until it is answered; false when a refusal other than busy came back.
bool until_answered(const std::filesystem::path &data, const std::filesystem::path &scratch,
                    const json &request, Tally &tally, Clock::time_point stop) {
    // Busy refusals are retried at once. The lock is taken only after the child has finished, so
    // the CLI processes still overlap. Retrying ends 5 seconds after stop, which bounds the run
    // even under constant refusals.
    for (;;) {
        const Answer answer = run_cli(data, scratch, request);
        std::lock_guard<std::mutex> lock(tally.mutex);
        // Exit 0 counts as an answer whatever the child printed.
        if (answer.exit_code == 0) {
            ++tally.answered;
            return true;
        }
        if (answer.err != kBusy) {
            tally.wrong.push_back(answer.err);
            return false;
        }
        ++tally.busy;
        if (Clock::now() > stop + std::chrono::seconds(5)) {
            tally.wrong.push_back("gave up after busy refusals\n");
            return false;
        }
    }
}

void worker(int index, const std::filesystem::path &data, const std::filesystem::path &scratch,
            Tally &tally, Clock::time_point stop) {
    // Each round uses a fresh id "w<index>-<round>" for submit, list and run_next, with a
    // simulation target and system network, then archives the job unless it is kept. A round
    // started before stop runs to its end.
    const json network = {{"mode", "system"}};
    int kept_here = 0;
    for (int round = 0; Clock::now() < stop; ++round) {
        const std::string id = "w" + std::to_string(index) + "-" + std::to_string(round);
        const json submit = {
            {"op", "submit"},
            {"submission",
             {{"id", id},
              {"title", "Hammer " + id},
              {"markdown", "Body of " + id},
              {"targets", json::array({{{"platform", "x"}, {"mode", "simulation"}}})}}}};
        if (!until_answered(data, scratch, submit, tally, stop) ||
            !until_answered(data, scratch, {{"op", "list"}}, tally, stop) ||
            !until_answered(data, scratch, {{"op", "run_next"}, {"id", id}, {"network", network}},
                            tally, stop)) {
            // The first wrong refusal ends this worker; it is already recorded, so the run is
            // reported as failed.
            return;
        }
        // Keep a few jobs per worker so the final history has something to compare.
        if (round % 4 == 0 && kept_here < 10) {
            // Rounds 0, 4, 8 … 36 are kept, at most 10 per worker, so 8 workers keep at most 80
            // jobs.
            ++kept_here;
            std::lock_guard<std::mutex> lock(tally.mutex);
            tally.kept.insert(id);
            continue;
        }
        if (!until_answered(data, scratch, {{"op", "archive"}, {"id", id}}, tally, stop)) {
            return;
        }
    }
}

struct Outcome {
    long answered;
    long busy;
    bool ok;
};

Outcome hammer(int processes, double seconds) {
    // The folder name carries the process id and the process count, so the 1-process and 8-process
    // runs each start from their own empty data directory.
    const auto base =
        std::filesystem::temp_directory_path() /
        ("quorvello-hammer-" + std::to_string(::getpid()) + "-" + std::to_string(processes));
    const auto data = base / "data";
    const auto scratch = base / "scratch";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(scratch);
    Tally tally;
    // Converts fractional seconds into the clock's own duration; for example, 2.5 becomes 2.5 s
    // worth of ticks.
    const auto stop = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    // One thread per concurrent CLI process; each thread spawns its processes one after another.
    for (int i = 0; i < processes; ++i) {
        threads.emplace_back(worker, i, data, scratch, std::ref(tally), stop);
    }
    for (auto &thread : threads) {
        thread.join();
    }
    bool ok = tally.wrong.empty();
    for (const auto &message : tally.wrong) {
        std::printf("  unexpected refusal: %s", message.c_str());
    }
    // Parsing with exceptions turned off yields a discarded value instead of throwing when
    // jobs.json is damaged or empty.
    const json history = json::parse(read_file(data / "jobs.json"), nullptr, false);
    std::set<std::string> stored;
    if (history.is_discarded()) {
        std::printf("  jobs.json does not parse\n");
        ok = false;
    } else {
        for (const auto &job : history["jobs"]) {
            stored.insert(job["submission"]["id"].get<std::string>());
        }
        // Any extra or missing id, compared with the kept set, fails the run.
        if (stored != tally.kept) {
            std::printf("  final history holds %zu jobs, expected %zu\n", stored.size(),
                        tally.kept.size());
            ok = false;
        }
    }
    // The whole folder, history included, is deleted whatever the outcome.
    std::filesystem::remove_all(base);
    return {tally.answered, tally.busy, ok};
}

} // namespace

int main(int argc, char **argv) {
    // Seconds per run come from the first argument, 10 by default, and the same length is used for
    // both runs.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const Outcome alone = hammer(1, seconds);
    const Outcome shared = hammer(8, seconds);
    std::printf("1 process:   %ld answered (%.0f/s), %ld busy, %s\n", alone.answered,
                static_cast<double>(alone.answered) / seconds, alone.busy,
                alone.ok ? "consistent" : "FAILED");
    std::printf("8 processes: %ld answered (%.0f/s), %ld busy, %s\n", shared.answered,
                static_cast<double>(shared.answered) / seconds, shared.busy,
                shared.ok ? "consistent" : "FAILED");
    // Worked example: 400 answers alone and 1,000 shared prints 2.50. It prints 0.00 when the
    // single process got no answer.
    std::printf("throughput ratio 8/1: %.2f\n",
                alone.answered > 0
                    ? static_cast<double>(shared.answered) / static_cast<double>(alone.answered)
                    : 0.0);
    // Exits 0 only when both runs stayed consistent; throughput never affects the exit code.
    return alone.ok && shared.ok ? 0 : 1;
}
