#pragma once

#include "engine/jobs/error.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

class PDFDoc;

namespace quorvello::pdf {

inline constexpr std::string_view kPasswordMessage = "Password-protected PDFs are not supported.";
inline constexpr std::string_view kUnreadableMessage = "This PDF could not be read.";

/// A page's size in points as it is shown: its crop box, with the page's rotation applied.
struct PageSize {
    double width = 0;
    double height = 0;
};

/// One PDF loaded from bytes that the object owns (poppler reads them in place, nothing is
/// copied or written to disk). Not thread-safe: each job loads its own. Movable, not copyable;
/// destroying it releases the document and everything poppler holds for it.
class PdfDocument {
public:
    /// Opens `bytes` as a PDF. Fails with "Password-protected PDFs are not supported." when the
    /// file needs a password to open, and with "This PDF could not be read." when poppler cannot
    /// parse it, it has no page, or it states far more objects than its size can hold (see
    /// xref_guard.h). No password is ever tried or asked for.
    [[nodiscard]] static std::expected<PdfDocument, jobs::Error>
    load(std::vector<std::uint8_t> bytes);

    PdfDocument(PdfDocument &&) noexcept;
    PdfDocument &operator=(PdfDocument &&) noexcept;
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;
    ~PdfDocument();

    /// The number of pages (at least 1).
    [[nodiscard]] int page_count() const;

    /// The shown size of `page` (1-based, within page_count()).
    [[nodiscard]] PageSize page_size(int page) const;

    /// The poppler document, for walks over pages, the outline and annotations. Stays owned here.
    [[nodiscard]] PDFDoc &poppler();
    [[nodiscard]] const PDFDoc &poppler() const;

private:
    struct State;
    explicit PdfDocument(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace quorvello::pdf
