/*
 * Assembles the DOCX package parts around the body XML from write_docx_body. build_docx_entries
 * parses the text, checks for cancellation and runs the body pass. It then writes each part from
 * the resulting DocxBody, and adds numbering and image declarations only when the body has lists
 * or figures. Ids must agree across parts: the body refers to pictures as r:embed "image<n>" and
 * to lists by numId, so relationships, media names and numbering use the same numbers. write_docx
 * adds the fallback that keeps unsupported equations as TeX source with a warning.
 */
#include "engine/export/docx_export.h"

#include "engine/export/docx_body.h"
#include "engine/export/docx_xml.h"
#include "engine/jobs/result.h"
#include "engine/markdown/parser.h"

#include <string>

namespace quorvello::exports {

namespace {

constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Prefix joined to each short type name in relationship, such as "styles" or "image".
constexpr std::string_view kRelationshipTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string content_types(const DocxBody &body) {
    std::string xml(kDeclaration);
    xml += "<Types xmlns=\"";
    xml += kContentTypesNs;
    xml += "\"><Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // Both image defaults are declared whenever there is any figure, whatever mix of PNG and JPEG
    // the figures are.
    if (!body.figures.empty()) {
        xml += "<Default Extension=\"png\" ContentType=\"image/png\"/>"
               "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
    }
    xml += "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
    // Declared only when numbering.xml is written, which is when the body has lists.
    if (!body.lists.empty()) {
        xml += "<Override PartName=\"/word/numbering.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>";
    }
    xml += "</Types>";
    return xml;
}

std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
    std::string xml = "<Relationship Id=\"";
    xml += id;
    xml += "\" Type=\"";
    xml += kRelationshipTypes;
    xml += type;
    xml += "\" Target=\"";
    xml += target;
    xml += "\"/>";
    return xml;
}

std::string package_relationships() {
    std::string xml(kDeclaration);
    xml += "<Relationships xmlns=\"";
    xml += kPackageRelationshipsNs;
    // This rId1 is scoped to the package relationships and doesn't clash with the document's own
    // rId1.
    xml += "\">" + relationship("rId1", "officeDocument", "word/document.xml") + "</Relationships>";
    return xml;
}

std::string media_name(const DocxFigure &figure) {
    // Figure 3 with png false gives "media/image3.jpeg", relative to the word folder;
    // build_docx_entries adds the "word/" prefix.
    return "media/image" + std::to_string(figure.number) + (figure.png ? ".png" : ".jpeg");
}

std::string document_relationships(const DocxBody &body) {
    std::string xml(kDeclaration);
    xml += "<Relationships xmlns=\"";
    xml += kPackageRelationshipsNs;
    xml += "\">" + relationship("rId1", "styles", "styles.xml");
    if (!body.lists.empty()) {
        // The image ids "image<n>" must match the r:embed values that docx_body writes into each
        // drawing.
        xml += relationship("numbering", "numbering", "numbering.xml");
    }
    for (const DocxFigure &figure : body.figures) {
        xml += relationship("image" + std::to_string(figure.number), "image", media_name(figure));
    }
    xml += "</Relationships>";
    return xml;
}

std::string heading_style(int level) {
    const std::string n = std::to_string(level);
    // Sizes are in half-points: 40 - 3 × (level - 1) runs from 40 for Heading1 down to 25 for
    // Heading6. Outline levels are 0-based, so Heading1 gets 0.
    return "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\"><w:name w:val=\"heading " +
           n +
           "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr>"
           "<w:keepNext/><w:outlineLvl w:val=\"" +
           std::to_string(level - 1) + "\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"" +
           std::to_string(40 - 3 * (level - 1)) + "\"/></w:rPr></w:style>";
}

std::string styles() {
    std::string xml(kDeclaration);
    xml += "<w:styles xmlns:w=\"";
    xml += kWordMainNs;
    xml += "\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
           "<w:name w:val=\"Normal\"/><w:qFormat/></w:style>";
    // Defines Heading1 to Heading6, the ids docx_body forms from the heading number.
    for (int level = 1; level <= 6; ++level) {
        xml += heading_style(level);
    }
    xml += "<w:style w:type=\"character\" w:customStyle=\"1\" w:styleId=\"QuorvelloInlineCode\">"
           "<w:name w:val=\"Quorvello inline code\"/><w:rPr><w:rFonts w:ascii=\"Consolas\" "
           "w:hAnsi=\"Consolas\"/></w:rPr></w:style></w:styles>";
    return xml;
}

std::string numbering(const DocxBody &body) {
    std::string xml(kDeclaration);
    xml += "<w:numbering xmlns:w=\"";
    xml += kWordMainNs;
    xml += "\">";
    for (const DocxList &list : body.lists) {
        // The indent, in twentieths of a point, grows by 720 per level: level 0 gives 720 and
        // level 2 gives 2160, with the number hanging 360 into it.
        const std::string indent = std::to_string(720 * (list.level + 1));
        // Each list gets its own single-level abstract definition whose abstractNumId equals the
        // list id.
        xml += "<w:abstractNum w:abstractNumId=\"" + std::to_string(list.id) +
               "\"><w:multiLevelType w:val=\"singleLevel\"/><w:lvl w:ilvl=\"" +
               std::to_string(list.level) + "\"><w:start w:val=\"" + std::to_string(list.start) +
               "\"/><w:numFmt w:val=\"" + (list.ordered ? "decimal" : "bullet") +
               "\"/><w:lvlText w:val=\"" +
               (list.ordered ? "%" + std::to_string(list.level + 1) + "." : "\xE2\x80\xA2") +
               "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:tabs><w:tab w:val=\"num\" w:pos=\"" +
               indent + "\"/></w:tabs><w:ind w:left=\"" + indent +
               "\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>";
    }
    // Each num instance has its list's id and points to the matching abstract definition;
    // paragraphs use these values as numId.
    for (const DocxList &list : body.lists) {
        const std::string id = std::to_string(list.id);
        xml += "<w:num w:numId=\"" + id + "\"><w:abstractNumId w:val=\"" + id + "\"/></w:num>";
    }
    xml += "</w:numbering>";
    return xml;
}

std::string document(const DocxBody &body) {
    std::string xml(kDeclaration);
    // Reserves room for the body plus the fixed wrapper so a large body doesn't force repeated
    // regrowth.
    xml.reserve(body.xml.size() + 1024);
    xml += "<w:document xmlns:w=\"";
    xml += kWordMainNs;
    xml += "\" xmlns:r=\"";
    xml += kOfficeRelationshipsNs;
    xml += "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
           " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
           " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
           " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><w:body>";
    xml += body.xml;
    // Page size and margins are in twentieths of a point, where 1440 is one inch.
    xml += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
           "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" "
           "w:footer=\"720\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    return xml;
}

} // namespace

std::string tex_source_run(std::string_view tex, bool display) {
    // For example, inline "x^2" becomes "$x^2$", and display mode puts "$$" on both sides.
    const std::string_view marker = display ? "$$" : "$";
    std::string xml = "<w:r><w:t xml:space=\"preserve\">";
    xml += marker;
    append_xml_escaped(xml, tex);
    xml += marker;
    xml += "</w:t></w:r>";
    return xml;
}

std::expected<zip::ArchiveEntries, jobs::Error>
build_docx_entries(std::string_view text, const DocxEquationFunction *equation,
                   const jobs::JobContext *job) {
    // A non-null pointer to an empty function counts as no equation, so the math extension stays
    // off and "$" stays plain text.
    const bool with_math = equation != nullptr && *equation;
    const markdown::Document parsed = markdown::parse(
        text, with_math ? markdown::Options::exporter_with_math() : markdown::Options::exporter());
    // Checked once after parsing and before the body pass, which then checks every 256 tokens.
    if (job != nullptr) {
        TRY(job->check());
    }
    // TRY passes the body pass's error, such as the list-depth failure, back unchanged.
    auto body = TRY(write_docx_body(parsed.tokens(), equation, job));
    zip::ArchiveEntries entries;
    entries.set_text("[Content_Types].xml", content_types(body));
    entries.set_text("_rels/.rels", package_relationships());
    entries.set_text("word/_rels/document.xml.rels", document_relationships(body));
    entries.set_text("word/styles.xml", styles());
    entries.set_text("word/document.xml", document(body));
    if (!body.lists.empty()) {
        entries.set_text("word/numbering.xml", numbering(body));
    }
    // Figure bytes are moved into the archive, leaving the body's copies empty; this happens only
    // after document(body) has used the body.
    for (DocxFigure &figure : body.figures) {
        entries.set_bytes("word/" + media_name(figure), std::move(figure.bytes));
    }
    return entries;
}

std::expected<std::vector<std::uint8_t>, jobs::Error>
create_docx(std::string_view text, const DocxEquationFunction *equation,
            const jobs::JobContext *job) {
    auto entries = TRY(build_docx_entries(text, equation, job));
    return zip::package_docx(entries);
}

std::expected<ExportResult, jobs::Error> write_docx(std::string_view text,
                                                    const WriterContext &context) {
    WarningList warnings;
    DocxEquationFunction equation;
    // Without any "$" no function is made, so the math extension stays off and no equation warning
    // can arise.
    if (text.find('$') != std::string_view::npos) {
        equation = [&](std::string_view tex, bool display) -> std::string {
            // office_math may be empty or may give nothing for an equation; either way the
            // equation falls back to TeX source and adds the warning.
            if (context.office_math) {
                if (auto office = context.office_math(tex, display)) {
                    return *office;
                }
            }
            warnings.add(kEquationKeptAsTexWarning);
            return tex_source_run(tex, display);
        };
    }
    // The lambda captures warnings by reference and is only called inside create_docx, before
    // warnings.take runs.
    auto bytes = TRY(create_docx(text, equation ? &equation : nullptr, &context.job));
    ExportResult result;
    result.bytes = std::move(bytes);
    result.warnings = warnings.take();
    return result;
}

} // namespace quorvello::exports
