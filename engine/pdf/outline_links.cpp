/*
 * Turns a PDF's outline and link annotations into page numbers and boxes through poppler.
 * DestinationResolver serves both readers: every go-to action, with an explicit destination or a
 * named one, passes through page_of. page_of caches named lookups, so an outline and many pages
 * pointing at one name look it up in the document once. read_outline walks the outline tree
 * breadth-first under an entry cap and a cancellation signal. read_page_links maps one page's link
 * rectangles into top-left page coordinates and keeps either the web address or the resolved page.
 */
#include "engine/pdf/outline_links.h"

#include "engine/jobs/result.h"
#include "engine/text/utf8.h"

#include <Annot.h>
#include <Link.h>
#include <Outline.h>
#include <PDFDoc.h>
#include <Page.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

namespace quorvello::pdf {

namespace {

// Copies the title's code points one by one into UTF-8; a null title gives an empty string.
std::string title_text(const OutlineItem &item) {
    std::string title;
    const Unicode *code = item.getTitle();
    for (int index = 0; code != nullptr && index < item.getTitleLength(); ++index) {
        text::append_utf8(title, static_cast<char32_t>(code[index]));
    }
    return title;
}

} // namespace

std::optional<int> DestinationResolver::page_of(const LinkAction *action) {
    if (action == nullptr || action->getKind() != actionGoTo || !action->isOk()) {
        return std::nullopt;
    }
    const auto *go_to = static_cast<const LinkGoTo *>(action);
    PDFDoc &document = m_document.poppler();
    // Explicit and looked-up named destinations both end here: a page reference is turned into its
    // number through the document, a plain number is taken as is, and anything outside 1 to the
    // page count becomes nothing.
    const auto page_of_dest = [&document, this](const LinkDest &dest) -> std::optional<int> {
        if (!dest.isOk()) {
            return std::nullopt;
        }
        const int page =
            dest.isPageRef() ? document.findPage(dest.getPageRef()) : dest.getPageNum();
        if (page < 1 || page > m_document.page_count()) {
            return std::nullopt;
        }
        return page;
    };
    if (const LinkDest *dest = go_to->getDest()) {
        return page_of_dest(*dest);
    }
    const GooString *name = go_to->getNamedDest();
    if (name == nullptr) {
        return std::nullopt;
    }
    const std::string key = name->toStr();
    // Cached failures are returned too, so a name that did not resolve is not looked up again.
    if (const auto found = m_named.find(key); found != m_named.end()) {
        return found->second;
    }
    std::optional<int> page;
    if (const std::unique_ptr<LinkDest> dest = document.findDest(name)) {
        page = page_of_dest(*dest);
    }
    m_named.emplace(key, page);
    return page;
}

std::expected<std::vector<OutlineEntry>, jobs::Error>
read_outline(PdfDocument &document, DestinationResolver &resolver, std::size_t max_entries,
             const jobs::CancellationToken *signal) {
    std::vector<OutlineEntry> entries;
    Outline *outline = document.poppler().getOutline();
    if (outline == nullptr || outline->getItems() == nullptr) {
        return entries;
    }
    // Seeding with the top-level items and appending children at the back gives breadth-first
    // order: top items A and B, with A holding A1, come out as A, B, A1.
    std::deque<OutlineItem *> queue(outline->getItems()->begin(), outline->getItems()->end());
    std::size_t visited = 0;
    while (!queue.empty() && visited < max_entries) {
        if (signal != nullptr) {
            TRY(signal->check());
        }
        OutlineItem *item = queue.front();
        queue.pop_front();
        // Null items count as visited, so max_entries caps the items taken from the queue, not the
        // entries returned.
        ++visited;
        if (item == nullptr) {
            continue;
        }
        if (const auto page = resolver.page_of(item->getAction())) {
            entries.push_back(OutlineEntry{title_text(*item), *page});
        }
        // Poppler guards against outline loops when it opens an item's children.
        if (item->hasKids()) {
            item->open();
            if (const std::vector<OutlineItem *> *kids = item->getKids()) {
                queue.insert(queue.end(), kids->begin(), kids->end());
            }
        }
    }
    return entries;
}

std::vector<PageLink> read_page_links(PdfDocument &document, DestinationResolver &resolver,
                                      int page, std::size_t max_annotations) {
    std::vector<PageLink> links;
    Page *entry = document.poppler().getPage(page);
    if (entry == nullptr) {
        return links;
    }
    Annots *annotations = entry->getAnnots();
    if (annotations == nullptr) {
        return links;
    }
    // The page's own transform at 72 dpi, top-left origin, rotation applied: page coordinates.
    double ctm[6] = {1, 0, 0, 1, 0, 0};
    entry->getDefaultCTM(ctm, 72, 72, 0, false, true);
    // For an unrotated page of height 792 whose box starts at 0, this maps y to 792 − y, so a
    // rectangle from y 100 to 150 lands at 642 to 692.
    const auto to_page = [&ctm](double x, double y) {
        return std::pair{ctm[0] * x + ctm[2] * y + ctm[4], ctm[1] * x + ctm[3] * y + ctm[5]};
    };
    const std::vector<Annot *> &all = annotations->getAnnots();
    // The cap counts every annotation looked at, link or not.
    const std::size_t count = std::min(all.size(), max_annotations);
    for (std::size_t index = 0; index < count; ++index) {
        Annot *annotation = all[index];
        if (annotation == nullptr || annotation->getType() != Annot::typeLink) {
            continue;
        }
        const LinkAction *action = static_cast<AnnotLink *>(annotation)->getAction();
        if (action == nullptr || !action->isOk()) {
            continue;
        }
        PageLink link;
        const PDFRectangle &rect = annotation->getRect();
        const auto [ax, ay] = to_page(rect.x1, rect.y1);
        const auto [bx, by] = to_page(rect.x2, rect.y2);
        // The minimum corner and absolute sizes keep the box positive whichever corners the
        // transform swapped, as the flipped y axis and page rotation do.
        link.box = Box{std::min(ax, bx), std::min(ay, by), std::abs(bx - ax), std::abs(by - ay)};
        // Addresses are kept as written; every other kind goes through the resolver and is dropped
        // when it gives no page, which leaves out launch, remote and script actions.
        if (action->getKind() == actionURI) {
            link.uri = static_cast<const LinkURI *>(action)->getURI();
        } else if (const auto target = resolver.page_of(action)) {
            link.page = *target;
        } else {
            continue;
        }
        links.push_back(std::move(link));
    }
    return links;
}

} // namespace quorvello::pdf
