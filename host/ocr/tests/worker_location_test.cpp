/*
 * Checks where the app expects its recognition worker and what starting one reports when it cannot
 * be run. Paths are worked out from strings alone by worker_beside and checked against
 * /proc/self/exe for the running test binary. They are then given to recognize_in_worker with
 * executables that are absent, empty or not executable. Each of these must fail as a Failure with
 * one exact sentence.
 */
#include "host/ocr/worker_location.h"
#include "host/ocr/worker_recognizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace quorvello::host::ocr {
namespace {

TEST(WorkerLocation, TheWorkerSitsInTheFolderOfTheAppBinary) {
    struct Case {
        const char *program;
        const char *worker;
    };
    // A program at the filesystem root still names a folder. A bare name or an empty string names
    // none and yields an empty path.
    const Case cases[] = {
        {"/usr/bin/quorvello", "/usr/bin/quorvello-ocr-worker"},
        {"/opt/quorvello/bin/quorvello", "/opt/quorvello/bin/quorvello-ocr-worker"},
        {"/home/ann/build/host/quorvello", "/home/ann/build/host/quorvello-ocr-worker"},
        // A binary replaced while running reads back with a suffix; its folder still counts.
        {"/usr/bin/quorvello (deleted)", "/usr/bin/quorvello-ocr-worker"},
        {"/quorvello", "/quorvello-ocr-worker"},
        {"quorvello", ""},
        {"", ""},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(worker_beside(item.program), item.worker) << item.program;
    }
}

TEST(WorkerLocation, TheRunningProgramsFolderIsWhereTheWorkerIsLookedFor) {
    // Reading the link gives this test binary's own path, so the expected worker sits beside the
    // test binary, not beside an installed app.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(installed_worker(), (self.parent_path() / "quorvello-ocr-worker").string());
    // A default-constructed WorkerSettings already points at that same path.
    EXPECT_EQ(WorkerSettings().executable, installed_worker());
}

TEST(WorkerLocation, AMissingWorkerIsNamedInOneSentenceAndNothingStarts) {
    struct Case {
        std::string executable;
        std::string message;
    };
    const std::string missing = "/nonexistent/folder/quorvello-ocr-worker";
    // A file that is there but may not be run is as good as missing.
    const std::string plain = std::filesystem::temp_directory_path() /
                              ("quorvello-ocr-worker-" + std::to_string(::getpid()));
    std::ofstream(plain) << "#!/bin/sh\n";
    // Only owner read and write are granted, so the file exists but has no execute bit.
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write);
    // The empty executable gets the other wording, which names the worker's file name instead of a
    // path.
    const Case cases[] = {
        {missing,
         "Text recognition is not available: " + missing + " is missing or cannot be run."},
        {"", "Text recognition is not available: the program quorvello-ocr-worker cannot be "
             "located."},
        {plain, "Text recognition is not available: " + plain + " is missing or cannot be run."},
    };
    for (const Case &item : cases) {
        WorkerSettings settings;
        settings.executable = item.executable;
        quorvello::ocr::RecognitionRequest request;
        request.language = "eng";
        // The request carries no picture, so the failure comes from the executable alone.
        const auto answer = recognize_in_worker(settings, request);
        ASSERT_FALSE(answer.has_value()) << item.executable;
        EXPECT_EQ(answer.error().kind, jobs::ErrorKind::Failure);
        EXPECT_EQ(answer.error().message, item.message);
    }
    std::filesystem::remove(plain);
}

} // namespace
} // namespace quorvello::host::ocr
