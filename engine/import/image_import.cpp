/*
 * Imports a picture by OCR: it refuses files over the byte limit, prepares a PNG through
 * ocr::prepare_image, recognises its text and returns that text escaped as plain text. The cancel
 * signal, when given, is checked before the work and again between preparing and recognising.
 */
#include "engine/import/image_import.h"

#include "engine/jobs/result.h"
#include "engine/ocr/prepared_image.h"
#include "engine/ocr/text_recognition.h"
#include "engine/text/plain_text_escape.h"

namespace quorvello::imports {

std::expected<std::string, jobs::Error> import_image(const ImportSource &source,
                                                     const ImportOptions &options) {
    if (options.signal != nullptr) {
        TRY(options.signal->check());
    }
    static const std::vector<std::uint8_t> kNoBytes;
    // Missing bytes are read as an empty file and go through the same checks.
    const std::vector<std::uint8_t> &bytes = source.bytes ? *source.bytes : kNoBytes;
    if (bytes.size() > kMaxImageBytes) {
        return std::unexpected(jobs::Error::failure(std::string(kImageTooLargeMessage)));
    }
    const std::vector<std::uint8_t> png = TRY(ocr::prepare_image(bytes));
    if (options.signal != nullptr) {
        TRY(options.signal->check());
    }
    ocr::RecognitionRequest request;
    request.png = png;
    request.language = options.language.value_or(std::string(ocr::kDefaultLanguage));
    request.signal = options.signal;
    request.progress = options.progress;
    const std::string text = TRY(ocr::recognize(options.recognize_text, request));
    // This is reached only after recognition succeeded, since each TRY returns on error.
    if (options.notice) {
        options.notice(std::string(kImageNotice));
    }
    return text::escape_plain_text(text);
}

} // namespace quorvello::imports
