#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvello::exports {

/// The fixed parts of the deck package that do not depend on its slides.
extern const std::string_view kSlideOpening;
extern const std::string_view kGroupShapeProperties;
extern const std::string_view kPackageRelationshipsXml;
extern const std::string_view kPresentationPropertiesXml;
extern const std::string_view kViewPropertiesXml;
extern const std::string_view kTableStylesXml;
extern const std::string_view kThemeXml;
extern const std::string_view kSlideMasterXml;
extern const std::string_view kSlideMasterRelationshipsXml;
extern const std::string_view kSlideLayoutXml;
extern const std::string_view kSlideLayoutRelationshipsXml;
extern const std::string_view kSlideRelationshipsXml;

/// `[Content_Types].xml` for a deck of `slides` slides.
[[nodiscard]] std::string content_types_xml(std::size_t slides);
/// `ppt/presentation.xml`: one master, `slides` slides (ids from 256, relationships
/// "rId10" onwards), the wide 16:9 size.
[[nodiscard]] std::string presentation_xml(std::size_t slides);
/// `ppt/_rels/presentation.xml.rels` matching presentation_xml.
[[nodiscard]] std::string presentation_relationships_xml(std::size_t slides);
/// `docProps/core.xml` with the deck's title, subject and author, created at `created`
/// (W3C date and time).
[[nodiscard]] std::string core_properties_xml(std::string_view created);
/// `docProps/app.xml` with the slide count.
[[nodiscard]] std::string app_properties_xml(std::size_t slides);

} // namespace quorvello::exports
