/*
 * Loads a PDF from an owned byte buffer into a poppler document and answers its page count and
 * shown page sizes. load is the only way to build one, and it returns an object only after all its
 * checks pass. The bytes and the document share one heap State, so moving a PdfDocument moves only
 * the pointer, and the buffer poppler reads stays at its address.
 */
#include "engine/pdf/pdf_document.h"

#include "engine/pdf/runtime.h"
#include "engine/pdf/xref_guard.h"

#include <ErrorCodes.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>

#include <string>
#include <utility>

namespace quorvello::pdf {

// The bytes live beside the document: poppler's memory stream points into them, so they must
// stay put for as long as the document exists and be freed only after it.
struct PdfDocument::State {
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<PDFDoc> document;

    // Destroys the document before the bytes explicitly. Member order (bytes declared first) gives
    // the same result, but this way it does not rest on declaration order.
    ~State() { document.reset(); }
};

PdfDocument::PdfDocument(std::unique_ptr<State> state) : m_state(std::move(state)) {}
PdfDocument::PdfDocument(PdfDocument &&) noexcept = default;
PdfDocument &PdfDocument::operator=(PdfDocument &&) noexcept = default;
PdfDocument::~PdfDocument() = default;

std::expected<PdfDocument, jobs::Error> PdfDocument::load(std::vector<std::uint8_t> bytes) {
    // Poppler's global parameters must exist before any PDFDoc is built.
    ensure_runtime();
    auto state = std::make_unique<State>();
    state->bytes = std::move(bytes);
    // Empty input, or object numbers past the limit for this size, are refused before poppler
    // parses anything.
    if (state->bytes.empty() ||
        !object_numbers_within(state->bytes, object_number_limit(state->bytes.size()))) {
        return std::unexpected(jobs::Error::failure(std::string(kUnreadableMessage)));
    }
    // PDFDoc takes the stream and deletes it; the stream only borrows our buffer.
    auto *stream = new MemStream(reinterpret_cast<const char *>(state->bytes.data()), 0,
                                 static_cast<Goffset>(state->bytes.size()), Object(objNull));
    state->document = std::make_unique<PDFDoc>(stream);
    if (!state->document->isOk()) {
        const bool password = state->document->getErrorCode() == errEncrypted;
        return std::unexpected(
            jobs::Error::failure(std::string(password ? kPasswordMessage : kUnreadableMessage)));
    }
    // Requiring page 1 to load is what keeps page_count at 1 or more for every returned document.
    if (state->document->getNumPages() < 1 || state->document->getPage(1) == nullptr) {
        return std::unexpected(jobs::Error::failure(std::string(kUnreadableMessage)));
    }
    return PdfDocument(std::move(state));
}

int PdfDocument::page_count() const {
    return m_state->document->getNumPages();
}

PageSize PdfDocument::page_size(int page) const {
    Page *entry = m_state->document->getPage(page);
    if (entry == nullptr) {
        return {};
    }
    PageSize size{entry->getCropWidth(), entry->getCropHeight()};
    // A 90 or 270 rotation swaps the sides, so a 595 × 842 crop box with /Rotate 90 is shown as
    // 842 × 595.
    if (entry->getRotate() % 180 != 0) {
        std::swap(size.width, size.height);
    }
    return size;
}

PDFDoc &PdfDocument::poppler() {
    return *m_state->document;
}

const PDFDoc &PdfDocument::poppler() const {
    return *m_state->document;
}

} // namespace quorvello::pdf
