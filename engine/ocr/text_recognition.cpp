/*
 * Trims and bounds the engine's text, builds the progress sentence, and wraps a supplied
 * recognizer with a cancellation check, so its answer always passes through
 * finish_recognized_text.
 */
#include "engine/ocr/text_recognition.h"

#include "engine/jobs/result.h"

#include <array>

namespace quorvello::ocr {
namespace {

/// The white space trimmed from recognised text, as UTF-8 sequences.
constexpr std::array<std::string_view, 9> kTrimmed{
    " ", "\t", "\n", "\r", "\f", "\v", "\xC2\xA0", "\xE3\x80\x80", "\xEF\xBB\xBF"};

// Removes at most one whole sequence per call, so a lone lead byte of a multi-byte space is kept.
// The callers loop until this returns false.
bool strip_front(std::string_view &text) {
    for (const std::string_view space : kTrimmed) {
        if (text.starts_with(space)) {
            text.remove_prefix(space.size());
            return true;
        }
    }
    return false;
}

bool strip_back(std::string_view &text) {
    for (const std::string_view space : kTrimmed) {
        if (text.ends_with(space)) {
            text.remove_suffix(space.size());
            return true;
        }
    }
    return false;
}

} // namespace

std::string recognition_progress(int percent) {
    return "Recognizing text \xC2\xB7 " + std::to_string(percent) + "%";
}

std::expected<std::string, jobs::Error> finish_recognized_text(std::string_view text) {
    // Trimming comes before both checks, so exactly 1 MiB of text with spaces around it still
    // passes. Emptiness is judged before size, so blank text always reports NoReadableText.
    while (strip_front(text)) {
    }
    while (strip_back(text)) {
    }
    if (text.empty()) {
        return std::unexpected(jobs::Error::no_readable_text(std::string(kNoReadableTextMessage)));
    }
    if (text.size() > kMaxRecognizedBytes) {
        return std::unexpected(jobs::Error::failure(std::string(kRecognizedTooLargeMessage)));
    }
    return std::string(text);
}

std::expected<std::string, jobs::Error> recognize(const TextRecognizer &recognizer,
                                                  const RecognitionRequest &request) {
    if (!recognizer) {
        return std::unexpected(jobs::Error::failure(std::string(kRecognitionFailedMessage)));
    }
    // Checking before the call lets an already raised signal return its error without starting the
    // recognizer.
    if (request.signal != nullptr) {
        TRY(request.signal->check());
    }
    const RecognizedText answer = TRY(recognizer(request));
    return finish_recognized_text(answer.text);
}

} // namespace quorvello::ocr
