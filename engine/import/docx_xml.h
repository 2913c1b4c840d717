#pragma once

#include "engine/jobs/error.h"
#include "engine/jobs/job_context.h"

#include <pugixml.hpp>

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace quorvello::imports {

inline constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kWordTransitionalNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kWordStrictNamespace =
    "http://purl.oclc.org/ooxml/wordprocessingml/main";
inline constexpr std::string_view kRelationshipIdTransitionalNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kRelationshipIdStrictNamespace =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";

/// The limits one DOCX import's XML parts share.
struct XmlBudget {
    std::size_t bytes = 0;
    std::size_t nodes = 0;
};

/// Parses one part under the import's limits: adds its length to `budget` (over 1 MiB, or a
/// document type or entity declaration in any letter case, or XML that does not parse is
/// damage); counts its nodes into `budget` (over 30,000, or deeper than 80 levels with the
/// document node at 0, is "too complex"); checks `job` (may be null) every 256 nodes.
[[nodiscard]] std::expected<std::unique_ptr<pugi::xml_document>, jobs::Error>
parse_docx_part(std::string_view text, XmlBudget &budget, const jobs::JobContext *job);

/// The namespace URI of an element's name, resolved through the in-scope `xmlns`
/// declarations; empty when the prefix is not declared (or there is no default namespace).
[[nodiscard]] std::string_view element_namespace(pugi::xml_node element);

/// The part of a qualified name after its prefix.
[[nodiscard]] std::string_view local_name(std::string_view qualified);

/// The value of the attribute `local` in namespace `ns` on `element` (a prefixed attribute
/// whose prefix resolves to `ns`), or nothing.
[[nodiscard]] const char *namespaced_attribute(pugi::xml_node element, std::string_view ns,
                                               std::string_view local);

/// True when `node` is an element named `local` in namespace `ns`.
[[nodiscard]] bool is_element(pugi::xml_node node, std::string_view ns, std::string_view local);

/// The first child element named `local` in namespace `ns`, or an empty node.
[[nodiscard]] pugi::xml_node child_element(pugi::xml_node parent, std::string_view ns,
                                           std::string_view local);

/// The text of a node's character-data children, joined.
[[nodiscard]] std::string node_text(pugi::xml_node node);

} // namespace quorvello::imports
