/*
 * Parses the XML parts of one DOCX import with pugixml and gives the converter namespace-aware
 * lookups. parse_docx_part adds each part's length to a budget shared by all parts of the import,
 * refuses document type and entity declarations, parses, and then walks the tree to count nodes
 * and depth, polling the job on the way. pugixml keeps names as written, so namespaces are
 * resolved here by walking the xmlns declarations of the element and its ancestors. Elements are
 * then matched by namespace URI plus local name, so any prefix the file chooses works.
 */
#include "engine/import/docx_xml.h"

#include "engine/import/docx_import.h"
#include "engine/jobs/result.h"

#include <algorithm>
#include <cstring>

namespace quorvello::imports {

namespace {

// These bound the running totals in XmlBudget across every part of one import, not each part
// alone.
constexpr std::size_t kMaxPartBytes = 1'048'576;
constexpr std::size_t kMaxNodes = 30'000;
constexpr std::size_t kMaxDepth = 80;
// The job is checked whenever the running node count is a multiple of this, so no separate counter
// is needed and the spacing holds across part boundaries.
constexpr std::size_t kNodesPerStep = 256;

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `needle` starts with "<!" and is upper case; only the places where "<!" occurs are compared,
// so the scan runs at memchr speed over a part that has none.
bool contains_ignoring_case(std::string_view text, std::string_view needle) {
    // Each "<!" found is a candidate, and the next search starts two bytes past it. "<!doctype"
    // matches "<!DOCTYPE" because every text byte is upper-cased before the comparison.
    for (std::size_t at = text.find("<!"); at != std::string_view::npos;
         at = text.find("<!", at + 2)) {
        const std::string_view rest = text.substr(at);
        if (rest.size() >= needle.size() &&
            std::equal(needle.begin(), needle.end(), rest.begin(),
                       [](char wanted, char c) { return ascii_upper(c) == wanted; })) {
            return true;
        }
    }
    return false;
}

jobs::Error damaged() {
    return jobs::Error::failure(std::string(kDocxDamagedMessage));
}

// Depth-first without recursion, so a deep tree cannot exhaust the stack before it is refused.
std::expected<void, jobs::Error> count_nodes(const pugi::xml_document &document, XmlBudget &budget,
                                             const jobs::JobContext *job) {
    // The document node itself is counted as one node at depth 0, so a part's root element sits at
    // depth 1.
    pugi::xml_node node = document;
    std::size_t depth = 0;
    while (node) {
        if (++budget.nodes > kMaxNodes || depth > kMaxDepth) {
            return std::unexpected(jobs::Error::failure(std::string(kDocxTooComplexMessage)));
        }
        if (job != nullptr && budget.nodes % kNodesPerStep == 0) {
            if (auto checked = job->check(); !checked) {
                return checked;
            }
        }
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        // With no child, the walk climbs until an ancestor has a next sibling. Getting back to
        // depth 0 means the whole document has been walked, so the loop ends rather than moving to
        // a sibling of the document.
        while (node && !node.next_sibling() && depth > 0) {
            node = node.parent();
            --depth;
        }
        node = depth == 0 ? pugi::xml_node() : node.next_sibling();
    }
    return {};
}

std::string_view prefix_of(std::string_view qualified) {
    const std::size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

// True when the attribute name `name` declares `prefix` ("xmlns" for the default namespace,
// "xmlns:p" for p); compares in place, as this runs for every attribute of every ancestor.
bool declares(const char *name, std::string_view prefix) {
    // "xmlns:w" declares "w" and "xmlns" declares the default namespace. "xmlnsw" and "xmlns:wx"
    // declare neither.
    if (std::strncmp(name, "xmlns", 5) != 0) {
        return false;
    }
    if (prefix.empty()) {
        return name[5] == '\0';
    }
    return name[5] == ':' && std::strncmp(name + 6, prefix.data(), prefix.size()) == 0 &&
           name[6 + prefix.size()] == '\0';
}

std::string_view resolve_prefix(pugi::xml_node element, std::string_view prefix) {
    // The walk goes from the element up through its element ancestors, so the nearest declaration
    // wins.
    for (pugi::xml_node scope = element; scope && scope.type() == pugi::node_element;
         scope = scope.parent()) {
        for (pugi::xml_attribute attribute = scope.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            if (declares(attribute.name(), prefix)) {
                return attribute.value();
            }
        }
    }
    // The XML namespaces rules bind the xml prefix without any declaration.
    if (prefix == "xml") {
        return "http://www.w3.org/XML/1998/namespace";
    }
    return {};
}

} // namespace

std::expected<std::unique_ptr<pugi::xml_document>, jobs::Error>
parse_docx_part(std::string_view text, XmlBudget &budget, const jobs::JobContext *job) {
    // Earlier parts count toward the total. Two 600 KiB parts each pass alone, but the second
    // pushes the sum past 1 MiB and is refused as damage.
    budget.bytes += text.size();
    if (budget.bytes > kMaxPartBytes || contains_ignoring_case(text, "<!DOCTYPE") ||
        contains_ignoring_case(text, "<!ENTITY")) {
        return std::unexpected(damaged());
    }
    auto document = std::make_unique<pugi::xml_document>();
    // Document type, comment and processing-instruction nodes are kept as nodes, so the loop below
    // can see a declaration and the node count includes them. Whitespace-only text is kept as text
    // nodes.
    const unsigned options = pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata |
                             pugi::parse_comments | pugi::parse_pi;
    const pugi::xml_parse_result parsed =
        document->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!parsed || !document->document_element()) {
        return std::unexpected(damaged());
    }
    for (const pugi::xml_node child : document->children()) {
        if (child.type() == pugi::node_doctype) {
            return std::unexpected(damaged());
        }
    }
    TRY(count_nodes(*document, budget, job));
    return document;
}

std::string_view element_namespace(pugi::xml_node element) {
    return resolve_prefix(element, prefix_of(element.name()));
}

std::string_view local_name(std::string_view qualified) {
    const std::size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

const char *namespaced_attribute(pugi::xml_node element, std::string_view ns,
                                 std::string_view local) {
    for (const pugi::xml_attribute attribute : element.attributes()) {
        const std::string_view name = attribute.name();
        const std::string_view prefix = prefix_of(name);
        // Unprefixed attributes belong to no namespace and xmlns attributes are declarations, so
        // neither can match.
        if (prefix.empty() || prefix == "xmlns" || local_name(name) != local) {
            continue;
        }
        if (resolve_prefix(element, prefix) == ns) {
            return attribute.value();
        }
    }
    return nullptr;
}

// The local name is compared first because resolving the namespace walks the attributes of every
// ancestor.
bool is_element(pugi::xml_node node, std::string_view ns, std::string_view local) {
    return node.type() == pugi::node_element && local_name(node.name()) == local &&
           element_namespace(node) == ns;
}

pugi::xml_node child_element(pugi::xml_node parent, std::string_view ns, std::string_view local) {
    for (const pugi::xml_node child : parent.children()) {
        if (is_element(child, ns, local)) {
            return child;
        }
    }
    return {};
}

// Only direct children are read: for "<t>a<b>x</b>c</t>" the result is "ac".
std::string node_text(pugi::xml_node node) {
    std::string text;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

} // namespace quorvello::imports
