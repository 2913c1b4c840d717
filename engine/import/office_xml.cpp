/*
 * Parses Office XML parts under size, declaration, node-count and depth limits, then offers
 * lookups that ignore namespace prefixes. parse_xml refuses text by size and by DOCTYPE or ENTITY
 * markers before pugixml sees it, then check_shape walks the tree, checking the token every 256
 * nodes. descendants, first_descendant and descendant_text share one iterative walk,
 * visit_descendants, whose callback decides whether to go on. Returned nodes and string views
 * point into the XmlPart, so the part must outlive them.
 */
#include "engine/import/office_xml.h"

#include "engine/jobs/result.h"
#include "engine/text/utf16.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace quorvello::imports {
namespace {

constexpr std::string_view kTransitionalRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kStrictRelationships =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
// Nodes visited between token checks in check_shape.
constexpr std::size_t kNodesPerStep = 256;

jobs::Error damaged() {
    return jobs::Error::failure(std::string(kOfficeDamagedMessage));
}

// Compares the bytes after each "<!", lower-cased, with each marker; "<!DocType" matches, while
// "<![CDATA[" and "<!--" do not.
bool contains_declaration(std::string_view text) {
    static constexpr std::string_view kMarkers[] = {"<!doctype", "<!entity"};
    for (std::size_t at = text.find("<!"); at != std::string_view::npos;
         at = text.find("<!", at + 2)) {
        for (const auto marker : kMarkers) {
            // A marker longer than the rest of the text cannot match there, and skipping keeps
            // std::equal inside the text.
            if (text.size() - at < marker.size()) {
                continue;
            }
            const bool same =
                std::equal(marker.begin(), marker.end(), text.begin() + at, [](char a, char b) {
                    return a == std::tolower(static_cast<unsigned char>(b));
                });
            if (same) {
                return true;
            }
        }
    }
    return false;
}

// Iterative walk so that a hostile nesting never grows the call stack.
std::expected<void, jobs::Error> check_shape(const pugi::xml_document &document,
                                             const jobs::CancellationToken *token) {
    std::size_t nodes = 0;
    std::vector<std::pair<pugi::xml_node, std::size_t>> pending;
    // Children are pushed last to first so the stack pops them in document order; top-level nodes
    // count as depth 1.
    for (auto child = document.last_child(); child; child = child.previous_sibling()) {
        pending.emplace_back(child, 1);
    }
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        // parse_doctype makes pugixml keep a doctype as a node, so one that got past the text scan
        // is still refused here.
        if (node.type() == pugi::node_doctype) {
            return std::unexpected(damaged());
        }
        // Text nodes count as well as elements, and the depth limit fails on the first node at
        // depth 81.
        if (++nodes > kOfficePartNodes || depth > kOfficePartDepth) {
            return std::unexpected(jobs::Error::failure(std::string(kOfficeComplexMessage)));
        }
        // A raised or expired token ends the walk with the token's error at the next multiple of
        // 256 nodes.
        if (token != nullptr && nodes % kNodesPerStep == 0) {
            if (auto checked = token->check(); !checked) {
                return checked;
            }
        }
        for (auto child = node.last_child(); child; child = child.previous_sibling()) {
            pending.emplace_back(child, depth + 1);
        }
    }
    return {};
}

} // namespace

std::expected<XmlPart, jobs::Error> parse_xml(std::string_view text,
                                              const jobs::CancellationToken *token) {
    // A raised token stops the call before any scan or parse.
    if (token != nullptr) {
        TRY(token->check());
    }
    // No byte makes more than two UTF-16 units, so a part of up to half the limit in bytes
    // needs no count.
    const bool may_be_too_long = text.size() > kOfficePartCharacters / 2;
    if (text.empty() || (may_be_too_long && text::utf16_length(text) > kOfficePartCharacters) ||
        contains_declaration(text)) {
        return std::unexpected(damaged());
    }
    auto document = std::make_unique<pugi::xml_document>();
    // A text run made only of white space (<a:t> </a:t>) is the sole child of its element
    // and is kept; white space between elements has siblings and still makes no node.
    const unsigned options =
        pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single;
    const auto result =
        document->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    // A buffer that parses but holds no element is damage too, so callers can always use
    // document_element().
    if (!result || !document->document_element()) {
        return std::unexpected(damaged());
    }
    // Node and depth limits apply to the finished tree; only the text checks above come before
    // pugixml builds it.
    TRY(check_shape(*document, token));
    return document;
}

// "a:t" gives "t"; rfind keeps what follows the last colon.
std::string_view local_name(const pugi::xml_node &node) {
    const std::string_view name = node.name();
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

namespace {

/// Calls `visit` on every element below `root` with local name `name`, in document order,
/// until it returns false. The walk is iterative, so depth never matters.
template <typename Visit>
void visit_descendants(const pugi::xml_node &root, std::string_view name, Visit visit) {
    if (!root) {
        return;
    }
    // Pre-order walk: step to the first child when there is one, otherwise climb until a node has
    // a next sibling, stopping on reaching root so nodes beside or above root are never visited.
    for (auto node = root.first_child(); node;) {
        // A match is reported before its children are entered, so matches nested inside a match
        // are visited too.
        if (node.type() == pugi::node_element && local_name(node) == name && !visit(node)) {
            return;
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling()) {
            node = node.parent();
        }
        if (!node || node == root) {
            return;
        }
        node = node.next_sibling();
    }
}

} // namespace

std::vector<pugi::xml_node> descendants(const pugi::xml_node &root, std::string_view name) {
    std::vector<pugi::xml_node> found;
    visit_descendants(root, name, [&found](const pugi::xml_node &node) {
        found.push_back(node);
        return true;
    });
    return found;
}

pugi::xml_node first_descendant(const pugi::xml_node &root, std::string_view name) {
    pugi::xml_node found;
    visit_descendants(root, name, [&found](const pugi::xml_node &node) {
        found = node;
        // Returning false stops the walk at the first match.
        return false;
    });
    return found;
}

// Only direct children are looked at, never deeper elements.
std::vector<pugi::xml_node> children_named(const pugi::xml_node &parent, std::string_view name) {
    std::vector<pugi::xml_node> found;
    for (const auto child : parent.children()) {
        if (child.type() == pugi::node_element && local_name(child) == name) {
            found.push_back(child);
        }
    }
    return found;
}

// Runs for every cell and shared string, so it walks without collecting the elements first.
std::string descendant_text(const pugi::xml_node &root, std::string_view name) {
    std::string text;
    visit_descendants(root, name, [&text](const pugi::xml_node &node) {
        // Only the direct text and CDATA children of each match are joined; runs "Hel" and "lo" in
        // two <t> elements give "Hello".
        for (const auto child : node.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                text += child.value();
            }
        }
        return true;
    });
    return text;
}

// The prefix is ignored, but an attribute with prefix "xmlns" is a namespace declaration and is
// skipped, so asking for "r" never returns the value of xmlns:r.
std::string_view attribute_value(const pugi::xml_node &node, std::string_view name) {
    for (const auto attribute : node.attributes()) {
        std::string_view full = attribute.name();
        const auto colon = full.rfind(':');
        const auto local = colon == std::string_view::npos ? full : full.substr(colon + 1);
        if (local == name &&
            full.substr(0, colon == std::string_view::npos ? 0 : colon) != "xmlns") {
            return attribute.value();
        }
    }
    return {};
}

namespace {

// Walks from node up through its ancestors, so the nearest declaration of the prefix wins, as XML
// scoping has it.
std::string_view namespace_of(const pugi::xml_node &node, std::string_view prefix) {
    const std::string declaration = "xmlns:" + std::string(prefix);
    for (auto scope = node; scope; scope = scope.parent()) {
        if (const auto attribute = scope.attribute(declaration.c_str())) {
            return attribute.value();
        }
    }
    return {};
}

} // namespace

// Matches by namespace URI rather than prefix, so r:id or any other prefix bound to either
// relationships namespace is found; an unprefixed "id", or one whose prefix has no declaration in
// scope, is skipped.
std::string relationship_id(const pugi::xml_node &node) {
    for (const auto attribute : node.attributes()) {
        const std::string_view full = attribute.name();
        const auto colon = full.find(':');
        // find takes the first colon, so the prefix is everything before it.
        if (colon == std::string_view::npos || full.substr(colon + 1) != "id") {
            continue;
        }
        const auto uri = namespace_of(node, full.substr(0, colon));
        if (uri == kTransitionalRelationships || uri == kStrictRelationships) {
            return attribute.value();
        }
    }
    return {};
}

} // namespace quorvello::imports
