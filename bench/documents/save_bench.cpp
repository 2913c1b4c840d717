// Saves a 10 MiB Markdown document through save_document (external-change re-read, line
// endings, temporary file, fsync, rename, folder sync) and compares it with `cp` + `sync`
// of the same bytes, alternating the two, and prints the medians and their ratio.
#include "host/documents/load.h"
#include "host/documents/messages.h"
#include "host/documents/save.h"
#include "platform/scripted_dialogs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared here so `posix_spawnp` can pass this process's own environment to `cp` and `sync`,
// including the PATH it searches for them.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorvello::documents::kMaxDocumentBytes;

// An odd count, so `median` picks the true middle of the seven times, at index 3 after sorting.
constexpr int kRounds = 7;

// Builds exactly `size` bytes: whole copies of a 41-byte list line, then 'x' padding for the rest.
// For example, size 100 gives two lines (82 bytes) and 18 'x'. The `variant` byte sits in every
// line, so texts built with 'a' and 'b' differ throughout while keeping the same length.
std::string markdown_of_size(std::size_t size, char variant) {
    const std::string line =
        std::string("- item with some *emphasis* and `code` ") + variant + "\n";
    std::string text;
    text.reserve(size);
    // `<=` keeps a line that fills `size` exactly; the `reserve` above means the text never
    // reallocates while it grows.
    while (text.size() + line.size() <= size) {
        text += line;
    }
    text.append(size - text.size(), 'x');
    return text;
}

// Starts the program named by the first word, searched on PATH, and waits for it. Returns true
// only when the child exits normally with status 0. A failed spawn, a death by signal or a nonzero
// exit status all give false.
bool run(const std::vector<std::string> &command) {
    std::vector<char *> argv;
    for (const auto &word : command) {
        // `posix_spawnp` takes non-const `char *` arguments; the strings in `command` outlive both
        // the spawn and the wait.
        argv.push_back(const_cast<char *>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sorts a copy, so the caller's order is kept. It needs at least one value, and for an even count
// it takes the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    // `mkdtemp` replaces the trailing XXXXXX in place, so the pattern has to live in a writable
    // `std::string`.
    std::string pattern =
        (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "qv-save-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const fs::path document = folder / "document.md";
    const fs::path source = folder / "source.md";
    const fs::path copy = folder / "copy.md";
    { std::ofstream(document, std::ios::binary) << markdown_of_size(kMaxDocumentBytes, 'a'); }
    // The session loaded here is the one every later `save_document` call writes through.
    auto session = quorvello::documents::load_document(document);
    if (!session) {
        std::fprintf(stderr, "load failed: %s\n", session.error().c_str());
        return 1;
    }
    // Built from an empty script, so no dialog answers are supplied to the saves.
    quorvello::platform::ScriptedDialogs no_dialogs({});
    std::vector<double> ours;
    std::vector<double> peer;
    for (int round = 0; round < kRounds; ++round) {
        const std::string text =
            markdown_of_size(kMaxDocumentBytes, static_cast<char>('a' + round % 2));
        // The source is written before the clock starts, so `cp` copies the same bytes that are
        // saved, and the write itself is not timed.
        std::ofstream(source, std::ios::binary) << text;

        auto start = Clock::now();
        auto saved = quorvello::documents::save_document(
            *session, text, quorvello::documents::SaveMode::Save, no_dialogs);
        ours.push_back(milliseconds_since(start));
        if (!saved) {
            std::fprintf(stderr, "save failed: %s\n", saved.error().c_str());
            return 1;
        }

        start = Clock::now();
        // `sync` flushes every filesystem, which is the counterpart to the save's fsync and folder
        // sync. `||` skips `sync` when `cp` fails.
        if (!run({"cp", source.string(), copy.string()}) || !run({"sync"})) {
            std::fprintf(stderr, "cp + sync failed\n");
            return 1;
        }
        peer.push_back(milliseconds_since(start));
    }
    fs::remove_all(folder);
    const double ours_ms = median(ours);
    const double peer_ms = median(peer);
    std::printf("save_document 10 MiB: median %.1f ms over %d runs\n", ours_ms, kRounds);
    std::printf("cp + sync     10 MiB: median %.1f ms over %d runs\n", peer_ms, kRounds);
    // A ratio above 1 means `save_document` was slower than `cp` + `sync`.
    std::printf("ratio save_document / (cp + sync): %.2f (goal: at most 2.00)\n",
                ours_ms / peer_ms);
    return 0;
}
