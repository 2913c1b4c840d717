#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"
#include "engine/jobs/progress.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvello::ocr {

inline constexpr std::string_view kRecognitionFailedMessage =
    "Text recognition failed. Try a clearer or smaller image.";
inline constexpr std::string_view kNoReadableTextMessage =
    "No readable text was found. Try a clearer image.";
inline constexpr std::string_view kRecognizedTooLargeMessage = "Recognized text exceeds 1 MiB.";
inline constexpr std::string_view kDefaultLanguage = "eng+chi_sim";
/// The most UTF-8 bytes a recognition may return.
inline constexpr std::size_t kMaxRecognizedBytes = 1'048'576;

/// One picture to recognise.
struct RecognitionRequest {
    /// The picture as PNG bytes (as prepare_image makes them); must outlive the call.
    std::span<const std::uint8_t> png;
    /// "eng" or "eng+chi_sim".
    std::string language{kDefaultLanguage};
    /// "6" (one uniform block), "11" (sparse text), anything else or nothing: automatic.
    std::optional<std::string> segmentation;
    /// Checked while recognising; may be null.
    const jobs::CancellationToken *signal = nullptr;
    /// Receives "Recognizing text · NN%" sentences; may be empty.
    jobs::ProgressCallback progress;
};

/// The engine's answer: its UTF-8 text (lines separated by newlines, blocks by blank lines)
/// and its mean word confidence (0 to 100).
struct RecognizedText {
    std::string text;
    int confidence = 0;
};

/// Whatever recognises a picture: the host and the command line hand one in (it runs the
/// engine in a worker process), so the import code itself starts nothing. Fails with the
/// cancellation error, a time-out or an engine failure.
using TextRecognizer =
    std::function<std::expected<RecognizedText, jobs::Error>(const RecognitionRequest &)>;

/// The progress sentence for an engine progress of `percent` (0 to 100).
[[nodiscard]] std::string recognition_progress(int percent);

/// Trims the engine's text (white space, U+00A0, U+3000 and U+FEFF at both ends) and judges it:
/// nothing left fails with the error of kind NoReadableText, "No readable text was found. Try a
/// clearer image."; more than 1 MiB of UTF-8 fails with "Recognized text exceeds 1 MiB.".
[[nodiscard]] std::expected<std::string, jobs::Error> finish_recognized_text(std::string_view text);

/// Recognises `request.png` through `recognizer` (none: "Text recognition failed. Try a clearer
/// or smaller image.") and returns the finished text (finish_recognized_text). The confidence
/// is not used.
[[nodiscard]] std::expected<std::string, jobs::Error> recognize(const TextRecognizer &recognizer,
                                                                const RecognitionRequest &request);

} // namespace quorvello::ocr
