/*
 * Turns a presentation package into Markdown, one block per slide. presentation_markdown finds the
 * main presentation part and its relationship list, resolves each slide id through that list to a
 * slide part, and passes the part's text to read_slide. read_slide parses the XML and fills one
 * SlideText in a fixed order: shapes (title and paragraphs), then tables, then picture captions.
 * slide_block then chooses the heading and joins the body. The cancellation token goes to parsing
 * and is checked before each shape, and the size of the joined result is checked after every
 * slide.
 */
#include "engine/import/pptx_import.h"

#include "engine/import/office_import.h"
#include "engine/import/office_relationships.h"
#include "engine/import/office_table.h"
#include "engine/import/office_xml.h"
#include "engine/jobs/result.h"
#include "engine/text/white_space.h"

#include <optional>
#include <vector>

namespace quorvello::imports {
namespace {

// Copies the view into an owned string, because the message constants are string_views but
// jobs::Error keeps a std::string.
jobs::Error failure(std::string_view message) {
    return jobs::Error::failure(std::string(message));
}

/// One item of a slide's body; tables are kept apart because they cannot become a heading.
struct BodyItem {
    std::string markdown;
    // Set only by read_tables, so slide_block never promotes a table to the heading; a table stays
    // in the body even when it comes first.
    bool is_table = false;
};

// Holds one slide while it is read: title stays empty unless a title placeholder with text is
// found, and body keeps items in the order they were appended.
struct SlideText {
    std::optional<std::string> title;
    std::vector<BodyItem> body;
};

// Gathers each paragraph's run text with descendant_text and keeps it unescaped. Paragraphs that
// trim to nothing are skipped, so a shape holding only blank lines yields an empty vector.
std::vector<std::string> shape_paragraphs(const pugi::xml_node &shape) {
    std::vector<std::string> paragraphs;
    for (const auto &paragraph : descendants(shape, "p")) {
        auto words = descendant_text(paragraph, "t");
        // Spaces between runs are kept, but a paragraph of nothing else says nothing.
        if (!text::trim_markup_space(words).empty()) {
            paragraphs.push_back(std::move(words));
        }
    }
    return paragraphs;
}

// A shape is a title only when it has a placeholder whose type is "title" or "ctrTitle"; any other
// placeholder type, or no placeholder, makes it body text.
bool is_title_shape(const pugi::xml_node &shape) {
    const auto placeholder = first_descendant(shape, "ph");
    const auto type = attribute_value(placeholder, "type");
    return placeholder && (type == "title" || type == "ctrTitle");
}

// The separator goes only between parts: {"a", "b"} with " " gives "a b", and an empty vector
// gives "".
std::string joined(const std::vector<std::string> &parts, std::string_view separator) {
    std::string text;
    for (const auto &part : parts) {
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

// Walks the shapes in document order. The first title placeholder with text becomes the title, its
// paragraphs joined by spaces; later title placeholders are read as body like any other shape.
// Body paragraphs are escaped here, while the title is escaped later in slide_block.
std::expected<void, jobs::Error> read_shapes(const pugi::xml_node &root, SlideText &slide,
                                             const jobs::CancellationToken *token) {
    for (const auto &shape : descendants(root, "sp")) {
        if (token != nullptr) {
            // A raised token ends the walk before the next shape and returns the cancellation
            // error, which read_slide passes on through TRY.
            if (auto checked = token->check(); !checked) {
                return checked;
            }
        }
        const auto paragraphs = shape_paragraphs(shape);
        // An empty title placeholder is no title: the slide then falls back like one without.
        if (!slide.title && is_title_shape(shape) && !paragraphs.empty()) {
            slide.title = joined(paragraphs, " ");
            continue;
        }
        for (const auto &paragraph : paragraphs) {
            slide.body.push_back({escape_office_text(paragraph), false});
        }
    }
    return {};
}

// Each table becomes rows of raw cell text; an error from office_table stops the whole slide, and
// an empty result adds no item.
std::expected<void, jobs::Error> read_tables(const pugi::xml_node &root, SlideText &slide) {
    for (const auto &table : descendants(root, "tbl")) {
        std::vector<std::vector<std::string>> rows;
        for (const auto &row : children_named(table, "tr")) {
            auto &cells = rows.emplace_back();
            for (const auto &cell : children_named(row, "tc")) {
                cells.push_back(descendant_text(cell, "t"));
            }
        }
        auto markdown = TRY(office_table(rows));
        if (!markdown.empty()) {
            slide.body.push_back({std::move(markdown), true});
        }
    }
    return {};
}

// Every picture adds one caption item taken from the descr attribute of its first cNvPr:
// descr="Chart" gives "[Image: Chart]", and a missing or empty descr gives "[Image: image]".
void read_pictures(const pugi::xml_node &root, SlideText &slide) {
    for (const auto &picture : descendants(root, "pic")) {
        const auto description = attribute_value(first_descendant(picture, "cNvPr"), "descr");
        slide.body.push_back(
            {"[Image: " +
                 (description.empty() ? std::string("image") : escape_office_text(description)) +
                 "]",
             false});
    }
}

// Chooses the heading in this order: the title; else the first body item if it is not a table,
// removed so it is not printed twice; else "Slide n" with the 1-based number. The slide is taken
// by value so that first item can be moved out.
std::string slide_block(SlideText slide, std::size_t number) {
    std::string heading;
    if (slide.title) {
        heading = escape_office_text(*slide.title);
    } else if (!slide.body.empty() && !slide.body.front().is_table) {
        heading = std::move(slide.body.front().markdown);
        slide.body.erase(slide.body.begin());
    } else {
        heading = "Slide " + std::to_string(number);
    }
    std::string block = "## " + heading + "\n\n";
    // Reached also when the only body item became the heading: a slide with one paragraph "text"
    // and no title gives "## text\n\n[No extractable text]".
    if (slide.body.empty()) {
        return block + "[No extractable text]";
    }
    for (std::size_t index = 0; index < slide.body.size(); ++index) {
        if (index > 0) {
            block += "\n\n";
        }
        block += slide.body[index].markdown;
    }
    return block;
}

// The order of reads fixes the body order, shapes then tables then pictures, and so decides which
// item can become the heading.
std::expected<std::string, jobs::Error> read_slide(const std::string &text, std::size_t number,
                                                   const jobs::CancellationToken *token) {
    auto part = TRY(parse_xml(text, token));
    SlideText slide;
    TRY(read_shapes(*part, slide, token));
    TRY(read_tables(*part, slide));
    read_pictures(*part, slide);
    return slide_block(std::move(slide), number);
}

} // namespace

std::expected<std::string, jobs::Error>
presentation_markdown(const zip::PartMap &parts, const jobs::CancellationToken *token) {
    const auto presentation_text = parts.find("ppt/presentation.xml");
    const auto relationships_text = parts.find("ppt/_rels/presentation.xml.rels");
    // Both the presentation part and its relationships are required; a package lacking either is
    // reported as damaged.
    if (presentation_text == parts.end() || relationships_text == parts.end()) {
        return std::unexpected(failure(kOfficeDamagedMessage));
    }
    auto presentation = TRY(parse_xml(presentation_text->second, token));
    auto relationships = TRY(read_relationships(relationships_text->second, "ppt", token));
    const auto slides = descendants(*presentation, "sldId");
    // The slide count is checked before any slide is parsed.
    if (slides.size() > PRESENTATION_SLIDES) {
        return std::unexpected(failure(kPresentationSlidesMessage));
    }
    std::string markdown;
    for (std::size_t index = 0; index < slides.size(); ++index) {
        // A slide id with no relationship, or one whose target part is absent, fails the whole
        // conversion as damaged and does not just skip that slide.
        const auto target = relationships.find(relationship_id(slides[index]));
        const auto part = target == relationships.end() ? parts.end() : parts.find(target->second);
        if (part == parts.end()) {
            return std::unexpected(failure(kOfficeDamagedMessage));
        }
        // Slides are numbered from 1 in presentation order, which is the number a "Slide n"
        // heading uses.
        auto block = TRY(read_slide(part->second, index + 1, token));
        if (!markdown.empty()) {
            markdown += "\n\n";
        }
        markdown += block;
        // Checked after each append, so a large deck stops once the joined text passes
        // kOfficeResultBytes, before the remaining slides are parsed.
        if (markdown.size() > kOfficeResultBytes) {
            return std::unexpected(failure(kOfficeResultMessage));
        }
    }
    return markdown;
}

} // namespace quorvello::imports
