/*
 * Runs one text recognition per process. read_request gathers typed frames from standard input
 * until a Run frame. recognize loads one model per language through the caller's asset lookup and
 * runs Tesseract, streaming progress sentences as frames. run_ocr_worker then writes one Result or
 * Error frame to standard output. A Crash frame aborts the process, but only when the test
 * variable is set.
 */
#include "cli/ocr_worker/ocr_worker_cli.h"

#include "engine/ocr/tesseract_recognizer.h"
#include "host/ocr/worker_protocol.h"
#include "host/ocr/worker_recognizer.h"

#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace quorvello::ocr_worker {
namespace {

using host::ocr::encode_frame;
using host::ocr::FrameType;

/// One request as read from standard input.
struct WorkerRequest {
    // Used both to choose the model files and as the recognition language.
    std::string language;
    std::optional<std::string> segmentation;
    // Prefix joined directly to each language name and ".traineddata" to form an asset path, so
    // any separator must already be part of it.
    std::string base;
    std::string image;
    bool crash = false;
};

std::optional<WorkerRequest> read_request() {
    WorkerRequest request;
    // A later frame of the same type overwrites an earlier one; input that ends before a Run frame
    // gives no request.
    while (auto frame = host::ocr::read_frame(STDIN_FILENO)) {
        switch (frame->type) {
        case FrameType::Language:
            request.language = std::move(frame->payload);
            break;
        case FrameType::Segmentation:
            request.segmentation = std::move(frame->payload);
            break;
        case FrameType::Base:
            request.base = std::move(frame->payload);
            break;
        case FrameType::Image:
            request.image = std::move(frame->payload);
            break;
        case FrameType::Crash:
            request.crash = true;
            break;
        case FrameType::Run:
            return request;
        // Any other frame type rejects the whole request.
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Only the exact value "1" allows the crash; any other value, or an unset variable, does not.
bool crash_allowed() {
    const char *value = std::getenv(host::ocr::kTestCrashVariable);
    return value != nullptr && std::string_view(value) == "1";
}

std::optional<ocr::ModelFiles> load_models(const WorkerRequest &request,
                                           const AssetLookup &assets) {
    ocr::ModelFiles models;
    for (const std::string &language : ocr::model_languages(request.language)) {
        auto bytes = assets(request.base + language + ".traineddata");
        // A missing or empty model for any one language fails the whole load.
        if (!bytes || bytes->empty()) {
            return std::nullopt;
        }
        models.emplace(language, std::move(*bytes));
    }
    return models;
}

std::expected<ocr::RecognizedText, jobs::Error> recognize(const WorkerRequest &request,
                                                          const AssetLookup &assets) {
    auto models = load_models(request, assets);
    // An empty map, when model_languages returns no language, also fails.
    if (!models || models->empty()) {
        return std::unexpected(jobs::Error::failure(std::string(ocr::kRecognitionFailedMessage)));
    }
    ocr::RecognitionRequest recognition;
    // The span only views the image bytes held in the request, which run_ocr_worker keeps alive
    // until recognition returns.
    recognition.png = std::span(reinterpret_cast<const std::uint8_t *>(request.image.data()),
                                request.image.size());
    recognition.language = request.language;
    recognition.segmentation = request.segmentation;
    recognition.progress = [](const std::string &sentence) {
        // A parent that went away kills this process with SIGPIPE: nothing else to do.
        [[maybe_unused]] const bool sent =
            host::ocr::write_all(STDOUT_FILENO, encode_frame(FrameType::Progress, sentence));
    };
    return ocr::recognize_with_tesseract(recognition, std::move(*models));
}

} // namespace

int run_ocr_worker(const AssetLookup &assets) {
    const auto request = read_request();
    if (!request) {
        return 1;
    }
    // The crash check comes before any model is loaded.
    if (request->crash && crash_allowed()) {
        std::abort();
    }
    const auto answer = recognize(*request, assets);
    const std::string frame =
        answer ? encode_frame(FrameType::Result,
                              std::to_string(answer->confidence) + "\n" + answer->text)
               : encode_frame(FrameType::Error, ocr::kRecognitionFailedMessage);
    // The exit code is 0 only when the whole frame is written; a failed recognition still exits
    // with 0 once its Error frame is written.
    return host::ocr::write_all(STDOUT_FILENO, frame) ? 0 : 1;
}

} // namespace quorvello::ocr_worker
