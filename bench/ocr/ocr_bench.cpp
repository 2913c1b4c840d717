// Recognition of a prepared page: our OCR worker (its start included) against the tesseract
// command on the same PNG, in turns in one run. Each measurement runs in a forked helper so
// that its children's peak memory (RUSAGE_CHILDREN) is the one process that recognised.
//
//   build/bench/ocr/ocr_bench [ROUNDS]
#include "engine/ocr/prepared_image.h"
#include "engine/ocr/text_recognition.h"
#include "host/ocr/tests/drawn_text.h"
#include "host/ocr/worker_recognizer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using namespace quorvello;
namespace drawn = host::ocr::testing;

// Repeated four times in main to fill the 1200x800 English page with running text.
constexpr const char *kEnglish =
    "Every morning the small harbour town wakes before the sun. Fishing boats return with their "
    "catch, and the market opens at six. Visitors often ask why the lighthouse is painted red; "
    "the answer is simple: it was the only paint left after the storm of 1987. ";
// Mixed Chinese and Latin text; repeated twelve times and followed by the English text, so the
// 2000x1500 page needs both models of "eng+chi_sim".
constexpr const char *kMixed = "我们今天在北京召开项目会议，讨论 Quorvello 的发布计划。"
                               "会议决定下个月在上海进行 Beta 测试，并邀请更多用户参与。";

// Sent as raw bytes through a pipe from the forked helper to the parent, so it holds only plain
// values.
struct Measure {
    double ms;
    // The ru_maxrss of RUSAGE_CHILDREN, in kilobytes; compare divides it by 1024 to print MB.
    long peak_kb;
};

/// Runs `body` in a forked helper and answers its wall time and its children's peak memory.
template <typename Body> Measure measured(Body body) {
    // Carries the one Measure from the child back to the parent.
    int ends[2];
    if (::pipe(ends) != 0) {
        std::exit(1);
    }
    const pid_t pid = ::fork();
    // Timing and getrusage happen in the child, so RUSAGE_CHILDREN sees only what this helper
    // spawned in this round (the worker or tesseract), not earlier rounds.
    if (pid == 0) {
        ::close(ends[0]);
        const auto start = std::chrono::steady_clock::now();
        // The body must wait for its spawned process, because only children that have been waited
        // for count in RUSAGE_CHILDREN.
        body();
        Measure measure{
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count(),
            0};
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        measure.peak_kb = usage.ru_maxrss;
        [[maybe_unused]] const ssize_t written = ::write(ends[1], &measure, sizeof measure);
        ::_exit(0);
    }
    ::close(ends[1]);
    // Zero-initialised, so a failed or short read reports 0 ms and 0 KB instead of garbage.
    Measure measure{};
    [[maybe_unused]] const ssize_t got = ::read(ends[0], &measure, sizeof measure);
    ::close(ends[0]);
    ::waitpid(pid, nullptr, 0);
    return measure;
}

// Recognition through our worker executable; a failure is only printed, and its time is still
// counted.
void run_ours(const std::vector<std::uint8_t> &png, const std::string &language) {
    host::ocr::WorkerSettings settings;
    settings.executable = QUORVELLO_OCR_WORKER;
    quorvello::ocr::RecognitionRequest request;
    request.png = png;
    request.language = language;
    if (!host::ocr::recognize_in_worker(settings, request)) {
        std::fprintf(stderr, "our recognition failed\n");
    }
}

void run_command(const std::string &path, const std::string &language) {
    // Runs tesseract on the same prepared PNG file with the LSTM engine (--oem 1), writing the
    // text to stdout.
    std::vector<std::string> args = {"tesseract", path, "stdout", "--oem", "1", "-l", language};
    std::vector<char *> argv;
    for (std::string &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout and stderr of tesseract go to /dev/null so its output does not mix with the report.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    // This runs in the forked helper, so the OMP_THREAD_LIMIT set just above reaches tesseract
    // through environ without changing the parent; if spawning fails, nothing is waited for.
    if (::posix_spawnp(&pid, "tesseract", &actions, nullptr, argv.data(), environ) == 0) {
        ::waitpid(pid, nullptr, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Upper median for even counts; main keeps rounds at least 1, so the vector is never empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The page is prepared once, and those same bytes go to both sides: in memory to ours, through a
// file to tesseract.
void compare(const char *name, const ocr::Raster &page, const std::string &language, int rounds) {
    const auto prepared = quorvello::ocr::prepare_image(drawn::png_of(page));
    if (!prepared) {
        std::fprintf(stderr, "%s: %s\n", name, prepared.error().message.c_str());
        return;
    }
    // The pid in the name keeps concurrent runs from sharing one file.
    const std::string path = "/tmp/ocr-bench-" + std::to_string(::getpid()) + ".png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(prepared->data()),
               static_cast<std::streamsize>(prepared->size()));
    std::vector<double> ours_ms, command_ms;
    long ours_kb = 0, command_kb = 0;
    // The two sides alternate within each round, so a change of load on the machine touches both
    // alike.
    for (int round = 0; round < rounds; ++round) {
        const Measure ours = measured([&] { run_ours(*prepared, language); });
        const Measure command = measured([&] { run_command(path, language); });
        ours_ms.push_back(ours.ms);
        command_ms.push_back(command.ms);
        // Time is a median, but memory is the largest peak over all rounds.
        ours_kb = std::max(ours_kb, ours.peak_kb);
        command_kb = std::max(command_kb, command.peak_kb);
    }
    std::remove(path.c_str());
    const double ours_median = median(ours_ms);
    const double command_median = median(command_ms);
    // A ratio above 1 means ours is slower: 1200 ms against 1000 ms prints 1.20; a positive memory
    // figure means ours used more.
    std::printf("%-34s ours %7.0f ms %6.1f MB | tesseract %7.0f ms %6.1f MB | time ratio %.2f, "
                "memory %+.1f MB\n",
                name, ours_median, ours_kb / 1024.0, command_median, command_kb / 1024.0,
                ours_median / command_median, (ours_kb - command_kb) / 1024.0);
}

} // namespace

int main(int argc, char **argv) {
    // A non-numeric argument makes atoi give 0, which is raised to 1 round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string english;
    for (int i = 0; i < 4; ++i) {
        english += kEnglish;
    }
    std::string mixed;
    for (int i = 0; i < 12; ++i) {
        mixed += kMixed;
    }
    compare("1200x800 English page (eng)",
            drawn::draw_text(english, "DejaVu Sans 20", 1200, 800, drawn::Background::White), "eng",
            rounds);
    compare("2000x1500 page (eng+chi_sim)",
            drawn::draw_text(mixed + "\n\n" + english, "Droid Sans Fallback 24", 2000, 1500,
                             drawn::Background::White),
            "eng+chi_sim", rounds);
    return 0;
}
