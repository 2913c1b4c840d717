/*
 * Builds the PresentationML package for a Markdown text. The slide module splits the text into
 * numbered slides, and slide_xml renders each one as a title box, a body box and a slide-number
 * field. add_fixed_parts writes the master, layout, theme, property and relationship parts, and
 * the parts that list slides are sized by the slide count. Each part is stored under the path that
 * the relationship and content-type parts name, and the whole set is zipped with Deflate.
 */
#include "engine/export/pptx_export.h"

#include "engine/export/office_xml_text.h"
#include "engine/export/pptx_parts.h"
#include "engine/jobs/result.h"
#include "engine/zip/archive_writer.h"

#include <array>
#include <chrono>
#include <cmath>

namespace quorvello::exports {
namespace {

// Shape positions below are given in inches and converted with this factor.
constexpr std::int64_t kEmuPerInch = 914'400;

// Rounds to a whole EMU because the XML attributes take integers; 0.7 in gives llround(640080.0),
// which is "640080".
std::string emu(double inches) {
    return std::to_string(std::llround(inches * static_cast<double>(kEmuPerInch)));
}

struct BoxPlace {
    double x, y, w, h;
};

// Shape ids must be unique within a slide. The group shape in kGroupShapeProperties takes 1, so
// the title, body and number boxes use 2, 3 and 4. `name` is inserted without escaping.
std::string shape_frame(int id, std::string_view name, BoxPlace place) {
    return "<p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + std::string(name) +
           "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" +
           emu(place.x) + "\" y=\"" + emu(place.y) + "\"/><a:ext cx=\"" + emu(place.w) +
           "\" cy=\"" + emu(place.h) +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>";
}

// `size` is in hundredths of a point, so 2800 is 28 pt. The slide number passes arial=false and
// falls back to the theme font.
std::string run_properties(int size, std::string_view colour, bool arial) {
    std::string properties = "<a:rPr lang=\"en-US\" sz=\"" + std::to_string(size) +
                             "\" dirty=\"0\"><a:solidFill><a:srgbClr val=\"" + std::string(colour) +
                             "\"/></a:solidFill>";
    if (arial) {
        properties += "<a:latin typeface=\"Arial\"/><a:cs typeface=\"Arial\"/>";
    }
    return properties + "</a:rPr>";
}

// Each line of the text is its own paragraph so that blank lines between paragraphs show.
std::string paragraphs(std::string_view text, int size, std::string_view colour) {
    const std::string properties = run_properties(size, colour, true);
    const std::string end = "<a:endParaRPr lang=\"en-US\" sz=\"" + std::to_string(size) +
                            "\" dirty=\"0\"><a:latin typeface=\"Arial\"/></a:endParaRPr>";
    std::string xml;
    std::size_t start = 0;
    // Splits on '\n' only. "a\n\nb" gives three paragraphs, the middle one holding only the end
    // properties. An empty text or a trailing newline also yields an empty paragraph, so every box
    // has at least one <a:p>.
    while (true) {
        const auto newline = text.find('\n', start);
        const auto line = text.substr(
            start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        xml += "<a:p>";
        if (!line.empty()) {
            xml += "<a:r>" + properties + "<a:t>" + office_xml_text(line) + "</a:t></a:r>";
        }
        xml += end + "</a:p>";
        if (newline == std::string_view::npos) {
            break;
        }
        start = newline + 1;
    }
    return xml;
}

// `anchor` is spliced raw into the bodyPr tag, so it must be empty or start with a space, as "
// anchor=\"t\"" does.
std::string text_box(int id, std::string_view name, BoxPlace place, std::string_view anchor,
                     std::string_view body) {
    return "<p:sp>" + shape_frame(id, name, place) +
           "<p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"" + std::string(anchor) +
           "><a:normAutofit/></a:bodyPr><a:lstStyle/>" + std::string(body) + "</p:txBody></p:sp>";
}

std::string slide_number_box(std::size_t number) {
    return "<p:sp>" + shape_frame(4, "Slide Number", {11.8, 7.0, 0.7, 0.25}) +
           "<p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"/><a:lstStyle/><a:p>"
           "<a:fld id=\"{5C7A3B1E-2F4D-4B8A-9C61-0D2E4F6A8B10}\" type=\"slidenum\">" +
           run_properties(1000, "77806F", false) + "<a:t>" + std::to_string(number) +
           "</a:t></a:fld></a:p></p:txBody></p:sp>";
}

// Each slide paints its own background over the master's. The body starts at 1.55 in, below the
// title's bottom edge at 0.4 + 0.9 = 1.3 in.
std::string slide_xml(const Slide &slide) {
    return std::string(kSlideOpening) +
           "<p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FBFAF7\"/></a:solidFill>"
           "<a:effectLst/></p:bgPr></p:bg><p:spTree>" +
           std::string(kGroupShapeProperties) +
           text_box(2, "Title", {0.7, 0.4, 11.9, 0.9}, "",
                    paragraphs(slide.title, 2800, "292E2A")) +
           text_box(3, "Body", {0.7, 1.55, 11.9, 5.1}, " anchor=\"t\"",
                    paragraphs(slide.body, 1800, "292E2A")) +
           slide_number_box(slide.number) +
           "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

// The 'Z' is written literally, so `time` must already be UTC. The 20-character result fits the
// 32-byte buffer.
std::string iso_time(const std::tm &time) {
    std::array<char, 32> buffer{};
    std::strftime(buffer.data(), buffer.size(), "%Y-%m-%dT%H:%M:%SZ", &time);
    return buffer.data();
}

// `count` must equal the number of slide parts that presentation_package adds. It sizes the
// content-type overrides, the slide list, its relationships and the app properties.
void add_fixed_parts(zip::ArchiveEntries &entries, std::size_t count, const std::tm &created) {
    entries.set_text("[Content_Types].xml", content_types_xml(count));
    entries.set_text("_rels/.rels", std::string(kPackageRelationshipsXml));
    entries.set_text("docProps/core.xml", core_properties_xml(iso_time(created)));
    entries.set_text("docProps/app.xml", app_properties_xml(count));
    entries.set_text("ppt/presentation.xml", presentation_xml(count));
    entries.set_text("ppt/_rels/presentation.xml.rels", presentation_relationships_xml(count));
    entries.set_text("ppt/presProps.xml", std::string(kPresentationPropertiesXml));
    entries.set_text("ppt/viewProps.xml", std::string(kViewPropertiesXml));
    entries.set_text("ppt/tableStyles.xml", std::string(kTableStylesXml));
    entries.set_text("ppt/theme/theme1.xml", std::string(kThemeXml));
    entries.set_text("ppt/slideMasters/slideMaster1.xml", std::string(kSlideMasterXml));
    entries.set_text("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                     std::string(kSlideMasterRelationshipsXml));
    entries.set_text("ppt/slideLayouts/slideLayout1.xml", std::string(kSlideLayoutXml));
    entries.set_text("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                     std::string(kSlideLayoutRelationshipsXml));
}

} // namespace

// Slides must be numbered 1 to slides.size(), as deck_slides numbers them. The fixed parts name
// slide1.xml up to slideN.xml by count, while the files here are named from slide.number.
std::expected<std::vector<std::uint8_t>, jobs::Error>
presentation_package(const std::vector<Slide> &slides, const std::tm &created) {
    zip::ArchiveEntries entries;
    add_fixed_parts(entries, slides.size(), created);
    for (const auto &slide : slides) {
        const std::string name = "slide" + std::to_string(slide.number) + ".xml";
        entries.set_text("ppt/slides/" + name, slide_xml(slide));
        entries.set_text("ppt/slides/_rels/" + name + ".rels", std::string(kSlideRelationshipsXml));
    }
    return zip::zip_bytes(entries, zip::ZipMethod::Deflate);
}

// A deck_slides error, such as passing 200 slides, ends the export before any XML is built.
std::expected<std::vector<std::uint8_t>, jobs::Error> presentation_bytes(std::string_view text) {
    auto slides = TRY(deck_slides(slide_sections(text)));
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm created{};
    gmtime_r(&now, &created);
    return presentation_package(slides, created);
}

// The job check runs before any parsing, so its error returns without building anything.
std::expected<ExportResult, jobs::Error> write_pptx(std::string_view text,
                                                    const WriterContext &context) {
    TRY(context.job.check());
    auto bytes = TRY(presentation_bytes(text));
    return ExportResult{std::move(bytes), {}, std::nullopt};
}

} // namespace quorvello::exports
