/*
 * Runs the publisher command line as child processes through run_cli and PublisherProcess, then
 * checks what each run leaves on its output streams, in its exit code and in the data directory.
 * The first tests run one request per process: answers go to standard output with a trailing
 * newline, and failures print a single sentence on standard error with empty output, exit 1 for a
 * refused request and exit 2 for a usage error. The concurrency test runs many processes at once
 * against one data directory. The durability test kills a process while it saves and then reads
 * jobs.json back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "cli/publisher/tests/process_support.h"
#include "publisher/tests/test_support.h"

namespace quorvello::publisher {
namespace {

using namespace testing;

// The whole refusal sentence a process prints when another process holds the data directory; it is
// compared with a newline appended.
constexpr const char *kBusy = "Publisher is busy. Try again shortly.";

// The usual argument list; the leading "publisher" word is accepted, and so is the bare form used
// elsewhere in these tests.
std::vector<std::string> args_for(const std::filesystem::path &data) {
    return {"publisher", "--data-dir", data.string()};
}

TEST(PublisherCommandLine, AnswersOneRequestOnStandardOutput) {
    TempFolder scratch;
    // The profile folder does not exist yet, so the run must create the nested path; the jobs.json
    // check below confirms that it did.
    const auto data = scratch.path() / "new" / "profile";
    const auto submitted = run_cli(
        args_for(data), submit_request("cli-1", json::array({target("x", "simulation")})).dump(),
        scratch.path());
    EXPECT_EQ(submitted.exit_code, 0) << submitted.err;
    EXPECT_EQ(submitted.err, "");
    EXPECT_EQ(json::parse(submitted.out)["submission"]["id"], "cli-1");
    // back() reads the last character, so this check also requires a non-empty answer.
    EXPECT_EQ(submitted.out.back(), '\n');
    EXPECT_TRUE(std::filesystem::exists(data / "jobs.json"));

    // A second run against the same folder, without the leading word, finds the one job saved by
    // the first run.
    const auto listed = run_cli({"--data-dir", data.string()}, R"({"op":"list"})", scratch.path());
    EXPECT_EQ(listed.exit_code, 0);
    EXPECT_EQ(json::parse(listed.out).size(), 1u);
    // The "--data-dir=DIR" spelling is accepted as well as the two-word form.
    const auto capabilities =
        run_cli({"--data-dir=" + data.string()}, R"({"op":"capabilities"})", scratch.path());
    EXPECT_EQ(capabilities.exit_code, 0);
    // The first 12 characters are the opening brace and the quoted key with its colon, so the
    // answer must be an object whose first key is adapters.
    EXPECT_EQ(capabilities.out.substr(0, 12), R"({"adapters":)");
}

TEST(PublisherCommandLine, FailuresPrintTheMessageAndExitNonZero) {
    TempFolder scratch;
    const auto data = scratch.path() / "data";
    // Each case is one run: the request, plus the exit code and exact standard error text it must
    // produce; standard output must stay empty in every case.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exit_code;
        std::string err;
    };
    // Shared by the last three cases: a missing --data-dir, a --data-dir with no value and an
    // unknown option each print this line and exit 2.
    const std::string usage = "Usage: quorvello publisher --data-dir DIR [--allow-network]\n";
    const json check = {{"op", "network_check"},
                        {"network", system_network()},
                        {"target", target("webhook", "webhook")}};
    // The first four cases fail on the request itself and exit 1. The fifth shows that
    // --allow-network lifts the desktop-only refusal, yet a network check of this webhook target
    // is still refused.
    const Case cases[] = {
        {args_for(data), R"({"op":"cancel","id":"none"})", 1, "Publishing job was not found.\n"},
        {args_for(data), R"({"op":7})", 1, "Choose an operation.\n"},
        {args_for(data), "not json", 1, "The publishing request is not valid JSON.\n"},
        {args_for(data), check.dump(), 1,
         "Network checks are available only in desktop or the explicit native CLI.\n"},
        {{"--data-dir", data.string(), "--allow-network"},
         check.dump(),
         1,
         "Test the workflow with a simulation or its own test endpoint.\n"},
        {{"publisher"}, R"({"op":"list"})", 2, usage},
        {{"--data-dir"}, R"({"op":"list"})", 2, usage},
        {{"--data-dir", data.string(), "--verbose"}, R"({"op":"list"})", 2, usage},
    };
    for (const auto &c : cases) {
        const auto result = run_cli(c.args, c.input, scratch.path());
        EXPECT_EQ(result.exit_code, c.exit_code) << c.input;
        EXPECT_EQ(result.err, c.err) << c.input;
        EXPECT_EQ(result.out, "") << c.input;
    }
}

TEST(PublisherCommandLine, RemoteConfirmationNeedsAllowNetwork) {
    TempFolder scratch;
    const auto data = scratch.path() / "data";
    // The result is ignored; only the job saved in the data folder matters here.
    run_cli(args_for(data), submit_request("r", json::array({target("devto", "draft")})).dump(),
            scratch.path());
    const json request = {
        {"op", "run_next"}, {"id", "r"}, {"confirmed", true}, {"network", system_network()}};
    // Without --allow-network the request is refused with exit 1, even though it carries confirmed
    // set to true.
    const auto denied = run_cli(args_for(data), request.dump(), scratch.path());
    EXPECT_EQ(denied.exit_code, 1);
    EXPECT_EQ(denied.err, "Confirm remote delivery before sending content.\n");
    auto allowed_args = args_for(data);
    allowed_args.push_back("--allow-network");
    const auto allowed = run_cli(allowed_args, request.dump(), scratch.path());
    EXPECT_EQ(allowed.exit_code, 0) << allowed.err;
    // With the flag, the delivery leaves the queued state; the test does not care whether it then
    // succeeded.
    EXPECT_NE(json::parse(allowed.out)["deliveries"][0]["status"], "queued");
}

// Eight processes hammer one data directory with submit, list and run_next for a bounded
// time. Every refusal must be the busy sentence, the file must always parse, and the final
// history must hold exactly the accepted submissions.
TEST(PublisherConcurrency, EightProcessesShareOneHistory) {
    TempFolder scratch;
    const auto data = scratch.path() / "data";
    std::filesystem::create_directories(data);
    // Guards the shared tallies below, which eight threads update after each run; the processes
    // themselves run outside the lock, so they overlap.
    std::mutex mutex;
    std::set<std::string> accepted;
    std::vector<std::string> unexpected;
    int busy = 0;
    int answered = 0;
    // Bounds the test: a worker stops starting rounds after 3 seconds or 12 rounds, so there are
    // at most 8 × 12 × 3 = 288 runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto worker = [&](int worker_index) {
        for (int round = 0; round < 12 && std::chrono::steady_clock::now() < deadline; ++round) {
            // Unique per worker and round, e.g. "w3-7", so every accepted submission can be traced
            // in the final list.
            const std::string id = "w" + std::to_string(worker_index) + "-" + std::to_string(round);
            const json requests[] = {
                submit_request(
                    id, json::array({target("x", "simulation"), target("zhihu", "assisted")})),
                {{"op", "list"}},
                {{"op", "run_next"}, {"id", id}, {"network", system_network()}},
            };
            // The requests run in the order submit, list, run_next, and i tells which of them
            // answered.
            for (std::size_t i = 0; i < std::size(requests); ++i) {
                const auto result = run_cli(args_for(data), requests[i].dump(), scratch.path());
                std::lock_guard<std::mutex> lock(mutex);
                if (result.exit_code == 0) {
                    ++answered;
                    // Only a successful submit (i == 0) adds to the expected history.
                    if (i == 0) {
                        accepted.insert(id);
                    }
                } else if (result.err == std::string(kBusy) + "\n") {
                    ++busy;
                } else if (!(i == 2 && result.err == "Publishing job was not found.\n" &&
                             !accepted.count(id))) {
                    // Anything else is unexpected, except run_next reporting "not found" for an id
                    // whose submit was refused as busy, which is the normal outcome of that
                    // refusal.
                    unexpected.push_back(result.err);
                }
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back(worker, i);
    }
    for (auto &thread : workers) {
        thread.join();
    }
    // Every recorded error counts as a failure, and the first one is shown.
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    EXPECT_GT(answered, 0);
    // After all workers have joined, one more run lists the stored jobs.
    const auto listed = run_cli(args_for(data), R"({"op":"list"})", scratch.path());
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    std::set<std::string> stored;
    for (const auto &job : json::parse(listed.out)) {
        stored.insert(job["submission"]["id"].get<std::string>());
    }
    // Set equality checks both directions: no accepted submission was lost, and no refused one was
    // stored.
    EXPECT_EQ(stored, accepted);
    std::cout << "answered " << answered << ", busy " << busy << "\n";
}

// Collects the names in dir that begin with ".tmp"; a name that was not there before shows that a
// save has started writing its temporary file.
std::set<std::string> temp_files(const std::filesystem::path &dir) {
    std::set<std::string> names;
    for (const auto &name : names_in(dir)) {
        if (name.starts_with(".tmp")) {
            names.insert(name);
        }
    }
    return names;
}

// Killing a process in the middle of a save leaves jobs.json either old or new. Each round
// waits until the process has created its temporary file, then kills it a random moment
// later: while writing, flushing, renaming or just after.
TEST(PublisherDurability, KillDuringSaveLeavesOldOrNewHistory) {
    TempFolder scratch;
    const auto data = scratch.path() / "data";
    std::filesystem::create_directories(data);
    // Each job carries 128 KiB of body, so a save of nine or more such jobs lasts long enough to
    // be interrupted.
    const std::string markdown(128 * 1024, 'k');
    // Seeds eight jobs before any kill, so an old history always exists to compare against.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(
            run(data, submit_request("seed-" + std::to_string(i),
                                     json::array({target("x", "simulation")}), "Seed", markdown)));
    }
    // A fixed seed makes the kill delays repeat the same way on every run.
    std::mt19937 random(12345);
    // Up to 120000 µs, i.e. at most 120 ms after the temporary file appears.
    std::uniform_int_distribution<int> delay_us(0, 120000);
    // The job count the last parsed history held; each round may add at most one job.
    std::size_t jobs = 8;
    int old_kept = 0;
    int new_kept = 0;
    for (int round = 0; round < 16; ++round) {
        const std::string id = "kill-" + std::to_string(round);
        // A snapshot taken before this process starts, so temporary files left by earlier killed
        // rounds are not mistaken for this save.
        const auto before = temp_files(data);
        PublisherProcess process(
            args_for(data),
            submit_request(id, json::array({target("x", "simulation")}), "Kill", markdown).dump(),
            scratch.path());
        // If no new temporary file appears within 10 seconds, the loop gives up and the process is
        // killed anyway.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (temp_files(data) == before && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        // Every other round kills at once, while the new file is still being written.
        if (round % 2 == 1) {
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        }
        process.kill();
        // Parsing without exceptions yields a discarded value for a truncated or mixed file, and
        // the next assertion reports it.
        const json history = json::parse(read_bytes(data / "jobs.json"), nullptr, false);
        ASSERT_FALSE(history.is_discarded()) << "partial history after round " << round;
        const std::size_t now = history["jobs"].size();
        // E.g. with 10 jobs before, 10 means the old file survived and 11 means the new one
        // replaced it; any other count fails.
        ASSERT_TRUE(now == jobs || now == jobs + 1) << "round " << round;
        if (now == jobs) {
            ++old_kept;
        } else {
            ++new_kept;
            // A completed save lists the new job first.
            EXPECT_EQ(history["jobs"][0]["submission"]["id"], id);
        }
        // Carries the count forward, so the next round compares against what is actually on disk.
        jobs = now;
    }
    std::cout << "old history kept " << old_kept << " times, new " << new_kept << " times\n";
    // The immediate kills should stop at least one save before its new file replaces jobs.json.
    EXPECT_GT(old_kept, 0);
    // A final list confirms the count that the last round parsed.
    EXPECT_EQ(run_ok(data, {{"op", "list"}}).size(), jobs);
}

} // namespace
} // namespace quorvello::publisher
