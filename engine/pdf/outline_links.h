#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"
#include "engine/pdf/geometry.h"
#include "engine/pdf/pdf_document.h"

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

class LinkAction;

namespace quorvello::pdf {

/// An outline entry whose destination resolved to a page of the document.
struct OutlineEntry {
    std::string title;
    int page = 1;
};

/// A link annotation of a page: a web or mail address as written in the file, or a page of the
/// document it points at (one of the two), over a box in page coordinates.
struct PageLink {
    Box box;
    std::string uri;
    std::optional<int> page;
};

/// Resolves destinations to page numbers (1 to the page count), remembering named ones.
class DestinationResolver {
public:
    explicit DestinationResolver(PdfDocument &document) : m_document(document) {}

    /// The page a go-to action (explicit or named destination) leads to, or nothing.
    [[nodiscard]] std::optional<int> page_of(const LinkAction *action);

private:
    PdfDocument &m_document;
    std::map<std::string, std::optional<int>> m_named;
};

/// The outline read breadth-first, at most `max_entries` entries visited, the signal (may be
/// null) checked before each. Entries whose destination does not resolve are skipped.
[[nodiscard]] std::expected<std::vector<OutlineEntry>, jobs::Error>
read_outline(PdfDocument &document, DestinationResolver &resolver, std::size_t max_entries,
             const jobs::CancellationToken *signal);

/// The link annotations among the first `max_annotations` annotations of `page`, in their order.
/// Links of other kinds (launch, remote files, scripts) are left out.
[[nodiscard]] std::vector<PageLink> read_page_links(PdfDocument &document,
                                                    DestinationResolver &resolver, int page,
                                                    std::size_t max_annotations);

} // namespace quorvello::pdf
