#pragma once

#include "engine/jobs/time_limits.h"
#include "engine/ocr/text_recognition.h"
#include "host/ocr/worker_location.h"

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace quorvello::host::ocr {

/// The asset folder the worker reads its models from.
inline constexpr std::string_view kModelBase = "/ocr/";
/// Set to "1" in the environment of both sides, it lets a test make the worker abort.
inline constexpr const char *kTestCrashVariable = "QUORVELLO_TEST_OCR_CRASH";

/// How recognitions run.
struct WorkerSettings {
    /// The worker program; by default the one installed beside the running executable, so
    /// the worker is always of this very build.
    std::string executable = installed_worker();
    /// One recognition's limit: "Conversion timed out. Try a smaller document." once passed.
    std::chrono::milliseconds time_limit = jobs::kTextRecognitionTimeLimit;
    /// Tests only: ask the worker to abort (it obeys only when kTestCrashVariable is "1" in
    /// its environment too).
    bool request_crash = false;
};

/// The settings of the running program: the defaults, and request_crash when
/// QUORVELLO_TEST_OCR_CRASH is "1".
[[nodiscard]] WorkerSettings worker_settings_from_environment();

/// Runs one recognition in a fresh worker process: fails with the signal's error at once (no
/// process started) when it is already raised, and with missing_worker_message() when
/// `settings.executable` is not a program this process may run; otherwise starts the worker
/// (posix_spawn, no shell, OMP_THREAD_LIMIT=1), sends the request, hands each progress sentence to
/// `request.progress` on the calling thread and answers the first of: the worker's result, its
/// error sentence, the signal's error (cancel or its deadline), "Conversion timed out. Try a
/// smaller document." after `settings.time_limit`, or "Conversion failed. Try another
/// document." when the worker ends without an answer (a crash). The worker is killed and reaped
/// before this returns, whatever the outcome.
[[nodiscard]] std::expected<quorvello::ocr::RecognizedText, jobs::Error>
recognize_in_worker(const WorkerSettings &settings,
                    const quorvello::ocr::RecognitionRequest &request);

/// The recogniser the host and the command line hand to the import: recognize_in_worker with
/// these settings.
[[nodiscard]] quorvello::ocr::TextRecognizer worker_recognizer(WorkerSettings settings);

} // namespace quorvello::host::ocr
