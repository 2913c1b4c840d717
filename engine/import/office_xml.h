#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"

#include <pugixml.hpp>

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::imports {

/// Sentences of the Office import.
inline constexpr std::string_view kOfficeDamagedMessage =
    "This Office document is damaged or unsupported.";
inline constexpr std::string_view kOfficeComplexMessage =
    "This Office document is too complex to import.";

/// Limits of one guarded part parse.
inline constexpr std::size_t kOfficePartCharacters = 4'194'304;
inline constexpr std::size_t kOfficePartNodes = 100'000;
inline constexpr std::size_t kOfficePartDepth = 80;

/// A parsed part; the document owns every node handed out from it.
using XmlPart = std::unique_ptr<pugi::xml_document>;

/// The guarded parse of one Office part: a missing or empty text, more than 4,194,304
/// characters (UTF-16 units, as the part was measured when written), a "<!DOCTYPE" or
/// "<!ENTITY" anywhere (any letter case) or bad XML is damage; more than 100,000 nodes or a
/// node deeper than 80 levels is "too complex". Checks `token` every 256 nodes. Entities are
/// never expanded.
[[nodiscard]] std::expected<XmlPart, jobs::Error>
parse_xml(std::string_view text, const jobs::CancellationToken *token = nullptr);

/// The element name without its namespace prefix.
[[nodiscard]] std::string_view local_name(const pugi::xml_node &node);

/// Every element below `root` (not `root` itself) with this local name, in document order.
[[nodiscard]] std::vector<pugi::xml_node> descendants(const pugi::xml_node &root,
                                                      std::string_view name);

/// The first element below `root` with this local name; an empty node when there is none.
[[nodiscard]] pugi::xml_node first_descendant(const pugi::xml_node &root, std::string_view name);

/// The element children of `parent` with this local name, in order.
[[nodiscard]] std::vector<pugi::xml_node> children_named(const pugi::xml_node &parent,
                                                         std::string_view name);

/// The joined text of every element below `root` with this local name, in document order.
[[nodiscard]] std::string descendant_text(const pugi::xml_node &root, std::string_view name);

/// The value of the attribute with this local name (any prefix or none); empty when absent.
[[nodiscard]] std::string_view attribute_value(const pugi::xml_node &node, std::string_view name);

/// The `id` attribute in the office-document relationships namespace (ECMA-376 Transitional
/// or Strict), found through the namespace declarations in scope; empty when absent.
[[nodiscard]] std::string relationship_id(const pugi::xml_node &node);

} // namespace quorvello::imports
