/*
 * Holds the fixed XML of the deck package and the functions that build the few parts which vary
 * with the slide count. The constants are put together from string-literal macros at compile time,
 * so each string_view points at static storage. The relationship ids and part paths here must
 * match one another. The master's rId1 leads to the layout, and the layout's rId1 leads back to
 * the master. The presentation's rId1–rId5 lead to the fixed parts and rId10 onward to the slides,
 * whose file names content_types_xml lists for the same count.
 */
#include "engine/export/pptx_parts.h"

namespace quorvello::exports {
namespace {

#define QV_NS_A "http://schemas.openxmlformats.org/drawingml/2006/main"
#define QV_NS_R "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define QV_NS_P "http://schemas.openxmlformats.org/presentationml/2006/main"
// Ends with a slash so that a relationship type name can be appended directly, as relationship()
// does.
#define QV_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
#define QV_PKG_REL "http://schemas.openxmlformats.org/package/2006/relationships"
#define QV_XML_DECL "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
// Declares the a, r and p prefixes that every PresentationML root below uses, so each root element
// needs only this one macro.
#define QV_ROOT_NS " xmlns:a=\"" QV_NS_A "\" xmlns:r=\"" QV_NS_R "\" xmlns:p=\"" QV_NS_P "\""

// The slide size of the wide layout, in EMU (13.333 × 7.5 inches).
constexpr std::string_view kSlideWidth = "12192000";
// 13⅓ in × 914400 = 12192000 and 7.5 in × 914400 = 6858000, matching kEmuPerInch in the slide
// writer.
constexpr std::string_view kSlideHeight = "6858000";

// `type` is appended to QV_REL, so "slide" becomes the full relationship-type URI. Arguments are
// not escaped, and every caller passes fixed ASCII.
std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
    return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" QV_REL + std::string(type) +
           "\" Target=\"" + std::string(target) + "\"/>";
}

// Prefixes `type` with "application/vnd.openxmlformats-", so callers pass only the tail, such as
// "officedocument.theme+xml".
std::string override_part(std::string_view part, std::string_view type) {
    return "<Override PartName=\"" + std::string(part) +
           "\" ContentType=\"application/vnd.openxmlformats-" + std::string(type) + "\"/>";
}

} // namespace

// Left open: slide_xml appends the slide's content and the closing </p:sld> tag itself.
const std::string_view kSlideOpening = QV_XML_DECL "<p:sld" QV_ROOT_NS ">";

// The non-visual group shape takes id 1, which is why the shape boxes on each slide start at id 2.
const std::string_view kGroupShapeProperties =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
    "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";

// The package root relationships. rId1 marks ppt/presentation.xml as the main document, and rId2
// and rId3 point at the core and extended properties.
const std::string_view kPackageRelationshipsXml = QV_XML_DECL
    "<Relationships xmlns=\"" QV_PKG_REL "\">"
    "<Relationship Id=\"rId1\" Type=\"" QV_REL "officeDocument\" Target=\"ppt/presentation.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
    "core-properties\" Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"" QV_REL "extended-properties\" "
    "Target=\"docProps/app.xml\"/></Relationships>";

const std::string_view kPresentationPropertiesXml = QV_XML_DECL "<p:presentationPr" QV_ROOT_NS "/>";

const std::string_view kViewPropertiesXml =
    QV_XML_DECL "<p:viewPr" QV_ROOT_NS "><p:normalViewPr><p:restoredLeft sz=\"15620\"/>"
                "<p:restoredTop sz=\"94660\"/></p:normalViewPr><p:gridSpacing cx=\"76200\" "
                "cy=\"76200\"/></p:viewPr>";

const std::string_view kTableStylesXml = QV_XML_DECL
    "<a:tblStyleLst xmlns:a=\"" QV_NS_A "\" def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\"/>";

#define QV_SOLID_SCHEME "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
// Builds one line style with `width` in EMU. At 12700 EMU per point, the three widths used below
// are 0.5, 1 and 1.5 pt.
#define QV_LINE(width)                                                                             \
    "<a:ln w=\"" width "\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">" QV_SOLID_SCHEME                \
    "<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>"

// Both font slots name Arial, so text without an explicit typeface, such as the slide number,
// still renders in Arial. Each format list holds three entries.
const std::string_view kThemeXml = QV_XML_DECL
    "<a:theme xmlns:a=\"" QV_NS_A "\" name=\"Quorvello\"><a:themeElements>"
    "<a:clrScheme name=\"Quorvello\">"
    "<a:dk1><a:srgbClr val=\"292E2A\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
    "<a:dk2><a:srgbClr val=\"44546A\"/></a:dk2><a:lt2><a:srgbClr val=\"FBFAF7\"/></a:lt2>"
    "<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1>"
    "<a:accent2><a:srgbClr val=\"ED7D31\"/></a:accent2>"
    "<a:accent3><a:srgbClr val=\"A5A5A5\"/></a:accent3>"
    "<a:accent4><a:srgbClr val=\"FFC000\"/></a:accent4>"
    "<a:accent5><a:srgbClr val=\"5B9BD5\"/></a:accent5>"
    "<a:accent6><a:srgbClr val=\"70AD47\"/></a:accent6>"
    "<a:hlink><a:srgbClr val=\"0563C1\"/></a:hlink>"
    "<a:folHlink><a:srgbClr val=\"954F72\"/></a:folHlink></a:clrScheme>"
    "<a:fontScheme name=\"Quorvello\">"
    "<a:majorFont><a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
    "</a:majorFont><a:minorFont><a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/>"
    "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme>"
    "<a:fmtScheme name=\"Quorvello\"><a:fillStyleLst>" QV_SOLID_SCHEME QV_SOLID_SCHEME
        QV_SOLID_SCHEME "</a:fillStyleLst><a:lnStyleLst>" QV_LINE("6350") QV_LINE("12700") QV_LINE(
            "19050") "</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/>"
                     "</a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle>"
                     "<a:effectLst/></a:effectStyle></"
                     "a:effectStyleLst><a:bgFillStyleLst>" QV_SOLID_SCHEME QV_SOLID_SCHEME
                         QV_SOLID_SCHEME "</a:bgFillStyleLst></a:fmtScheme></a:themeElements>"
                     "<a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";

// kGroupShapeProperties is a string_view and cannot join this literal concatenation, so the same
// group markup is written out here. The layout id's r:id "rId1" resolves through
// kSlideMasterRelationshipsXml. The text-style sizes match those used in the slide boxes.
const std::string_view kSlideMasterXml = QV_XML_DECL
    "<p:sldMaster" QV_ROOT_NS "><p:cSld><p:bg><p:bgRef idx=\"1001\">"
    "<a:schemeClr val=\"bg1\"/></p:bgRef></p:bg><p:spTree>"
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
    "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>"
    "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" "
    "accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" "
    "accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>"
    "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>"
    "<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"2800\"/></a:lvl1pPr></p:titleStyle>"
    "<p:bodyStyle><a:lvl1pPr><a:defRPr sz=\"1800\"/></a:lvl1pPr></p:bodyStyle>"
    "<p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1800\"/></a:lvl1pPr></p:otherStyle>"
    "</p:txStyles></p:sldMaster>";

// rId1 must match the sldLayoutId in kSlideMasterXml, and rId2 gives the master its theme.
const std::string_view kSlideMasterRelationshipsXml = QV_XML_DECL
    "<Relationships xmlns=\"" QV_PKG_REL "\">"
    "<Relationship Id=\"rId1\" Type=\"" QV_REL "slideLayout\" "
    "Target=\"../slideLayouts/slideLayout1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"" QV_REL "theme\" Target=\"../theme/theme1.xml\"/>"
    "</Relationships>";

// The one layout is blank, with no placeholders, so slides carry only the shapes slide_xml writes.
const std::string_view kSlideLayoutXml = QV_XML_DECL
    "<p:sldLayout" QV_ROOT_NS " type=\"blank\" preserve=\"1\">"
    "<p:cSld name=\"Blank\"><p:spTree>"
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
    "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>"
    "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";

const std::string_view kSlideLayoutRelationshipsXml =
    QV_XML_DECL "<Relationships xmlns=\"" QV_PKG_REL "\">"
                "<Relationship Id=\"rId1\" Type=\"" QV_REL "slideMaster\" "
                "Target=\"../slideMasters/slideMaster1.xml\"/></Relationships>";

// Every slide uses this same single relationship to the blank layout; no slide refers to images or
// other parts.
const std::string_view kSlideRelationshipsXml =
    QV_XML_DECL "<Relationships xmlns=\"" QV_PKG_REL "\">"
                "<Relationship Id=\"rId1\" Type=\"" QV_REL "slideLayout\" "
                "Target=\"../slideLayouts/slideLayout1.xml\"/></Relationships>";

// The two Default entries cover the .rels parts, including each slide's rels, and plain XML. Every
// other part gets an Override with its specific content type. For `slides` = 3, overrides for
// slide1.xml to slide3.xml are added, which must be the files presentation_package writes.
std::string content_types_xml(std::size_t slides) {
    std::string xml =
        QV_XML_DECL "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" "
                    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    xml += override_part("/ppt/presentation.xml",
                         "officedocument.presentationml.presentation.main+xml");
    xml += override_part("/ppt/slideMasters/slideMaster1.xml",
                         "officedocument.presentationml.slideMaster+xml");
    xml += override_part("/ppt/slideLayouts/slideLayout1.xml",
                         "officedocument.presentationml.slideLayout+xml");
    xml += override_part("/ppt/theme/theme1.xml", "officedocument.theme+xml");
    xml += override_part("/ppt/presProps.xml", "officedocument.presentationml.presProps+xml");
    xml += override_part("/ppt/viewProps.xml", "officedocument.presentationml.viewProps+xml");
    xml += override_part("/ppt/tableStyles.xml", "officedocument.presentationml.tableStyles+xml");
    xml += override_part("/docProps/core.xml", "package.core-properties+xml");
    xml += override_part("/docProps/app.xml", "officedocument.extended-properties+xml");
    // Counts from 1 so that the names match slide numbers, and `slides` = 0 adds none.
    for (std::size_t n = 1; n <= slides; ++n) {
        xml += override_part("/ppt/slides/slide" + std::to_string(n) + ".xml",
                             "officedocument.presentationml.slide+xml");
    }
    return xml + "</Types>";
}

// Slide ids are 255 + n and relationship ids are "rId" + (9 + n). Three slides give ids 256–258
// with rId10–rId12, which presentation_relationships_xml defines for the same n.
std::string presentation_xml(std::size_t slides) {
    std::string xml = QV_XML_DECL "<p:presentation" QV_ROOT_NS " saveSubsetFonts=\"1\">"
                                  "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" "
                                  "r:id=\"rId1\"/></p:sldMasterIdLst>";
    // With no slides, the slide id list is left out rather than written empty.
    if (slides > 0) {
        xml += "<p:sldIdLst>";
        for (std::size_t n = 1; n <= slides; ++n) {
            xml += "<p:sldId id=\"" + std::to_string(255 + n) + "\" r:id=\"rId" +
                   std::to_string(9 + n) + "\"/>";
        }
        xml += "</p:sldIdLst>";
    }
    return xml + "<p:sldSz cx=\"" + std::string(kSlideWidth) + "\" cy=\"" +
           std::string(kSlideHeight) +
           "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
}

// rId1–rId5 are taken by the fixed parts, and slides start at rId10, so the two ranges never
// collide. Targets are relative to ppt/.
std::string presentation_relationships_xml(std::size_t slides) {
    std::string xml = QV_XML_DECL "<Relationships xmlns=\"" QV_PKG_REL "\">";
    xml += relationship("rId1", "slideMaster", "slideMasters/slideMaster1.xml");
    xml += relationship("rId2", "theme", "theme/theme1.xml");
    xml += relationship("rId3", "presProps", "presProps.xml");
    xml += relationship("rId4", "viewProps", "viewProps.xml");
    xml += relationship("rId5", "tableStyles", "tableStyles.xml");
    for (std::size_t n = 1; n <= slides; ++n) {
        xml += relationship("rId" + std::to_string(9 + n), "slide",
                            "slides/slide" + std::to_string(n) + ".xml");
    }
    return xml + "</Relationships>";
}

// `created` is written unescaped as both the created and modified times. It must already be a
// W3CDTF string, such as iso_time's "YYYY-MM-DDTHH:MM:SSZ".
std::string core_properties_xml(std::string_view created) {
    return QV_XML_DECL
           "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
           "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dc:title>Quorvello document</dc:title><dc:subject>Converted document</dc:subject>"
           "<dc:creator>Quorvello</dc:creator><cp:lastModifiedBy>Quorvello</cp:lastModifiedBy>"
           "<cp:revision>1</cp:revision><dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
           std::string(created) +
           "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" +
           std::string(created) + "</dcterms:modified></cp:coreProperties>";
}

// `slides` is written as a decimal count, and nothing else in this part varies.
std::string app_properties_xml(std::size_t slides) {
    return QV_XML_DECL
           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "extended-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/docPropsVTypes\"><Application>Quorvello</Application>"
           "<PresentationFormat>Custom</PresentationFormat><Slides>" +
           std::to_string(slides) + "</Slides></Properties>";
}

} // namespace quorvello::exports
