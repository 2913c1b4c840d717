#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::ocr_worker {

/// The bytes of an embedded asset at exactly this path, or nothing.
using AssetLookup = std::function<std::optional<std::string>(std::string_view path)>;

/// The recognition worker (the `quorvello-ocr-worker` program): reads one request from
/// standard input (see host/ocr/worker_protocol.h), loads the request's language models from
/// `assets` at base + "<language>.traineddata", recognises the picture on the Tesseract engine and
/// writes the progress frames and one final frame (result or error) to standard output. Every
/// failure is answered with "Text recognition failed. Try a clearer or smaller image.". A crash
/// request aborts the process only when QUORVELLO_TEST_OCR_CRASH is "1". Answers the process's
/// exit status: 0 once a final frame was written, 1 otherwise.
[[nodiscard]] int run_ocr_worker(const AssetLookup &assets);

} // namespace quorvello::ocr_worker
