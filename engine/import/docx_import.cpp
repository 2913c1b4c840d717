/*
 * Converts a Word .docx package into Markdown text. import_docx checks the input size, unzips the
 * package under its own time limit, and hands the parts to DocxConverter through docx_to_markdown.
 * The converter first parses the content types, main document, relationships, styles and numbering
 * parts, collecting hyperlink targets, heading levels and list definitions into maps. It then
 * walks the body in document order, turning paragraphs, runs of monospace lines, content controls,
 * insertions and tables into blocks joined by blank lines. List counters and indentation columns
 * carry over from one paragraph to the next, so blocks must be visited in order.
 */
#include "engine/import/docx_import.h"

#include "engine/import/code_fence.h"
#include "engine/import/docx_xml.h"
#include "engine/jobs/result.h"
#include "engine/jobs/time_limits.h"
#include "engine/text/white_space.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvello::imports {

namespace {

// The input limit is checked in import_docx before unzipping. The result limit is checked in run
// while blocks are joined, so conversion stops as soon as the output crosses it.
constexpr std::size_t kMaxDocxInputBytes = 2'097'152;
constexpr std::size_t kMaxResultBytes = 1'048'576;
// Per-row cell count, including gridBefore/gridAfter padding and span fillers, and per-table row
// count. Going over either limit fails the whole import instead of truncating the table.
constexpr std::size_t kMaxRowCells = 32;
constexpr std::size_t kMaxRows = 1'000;
// Bounds the basedOn hops that heading_level follows, so a cyclic chain such as A based on B based
// on A ends after ten steps with level 0.
constexpr int kMaxStyleChain = 10;
// Runs with this character style become inline code spans in run_inline. code_line refuses any
// paragraph that contains one, so such text is never fenced as a block.
constexpr std::string_view kInlineCodeStyle = "QuorvelloInlineCode";
constexpr std::string_view kDocumentContentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
// Compared with the lowercased rFonts ascii name, so "Courier New" matches, but only exact whole
// names do.
constexpr std::array<std::string_view, 5> kMonospaceFonts{"consolas", "courier new", "courier",
                                                          "menlo", "monaco"};

using Blocks = std::vector<std::string>;

jobs::Error failure(std::string_view message) {
    return jobs::Error::failure(std::string(message));
}

// Lowercases byte by byte. The unsigned char cast keeps tolower defined for bytes above 0x7F,
// which are left as they are.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Accepts exactly one character within the digit range. For example ("3", 0, 5) gives 3, while
// "12", an empty string or null gives nullopt.
std::optional<int> single_digit(const char *value, int low, int high) {
    if (value == nullptr || std::strlen(value) != 1 || value[0] < '0' + low ||
        value[0] > '0' + high) {
        return std::nullopt;
    }
    return value[0] - '0';
}

// At most nine characters, so the value stays below 1e9 and fits in any long. from_chars rejects
// leading spaces and '+'. "-5" parses but is refused by the value < 0 test, and "12a" is refused
// because parsing stops before the end.
std::optional<long> whole_number(std::string_view text) {
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// "Heading" + digit 1–6 in any letter case, optionally with whitespace before the digit.
std::optional<int> heading_name_level(std::string_view name, bool allow_space) {
    const std::string text = lower(name);
    if (!text.starts_with("heading")) {
        return std::nullopt;
    }
    // substr(7) skips the letters of "heading". Without allow_space, "heading 2" leaves " 2" and
    // fails, so style ids must be written like "Heading2", while display names may contain the
    // space.
    std::string_view rest = std::string_view(text).substr(7);
    if (allow_space) {
        while (!rest.empty() && text::is_markup_space(rest.front())) {
            rest.remove_prefix(1);
        }
    }
    if (rest.size() != 1 || rest[0] < '1' || rest[0] > '6') {
        return std::nullopt;
    }
    return rest[0] - '0';
}

// Backslash-escapes Markdown metacharacters and turns line breaks into spaces, so text cannot open
// new blocks. For example, "a*b#" becomes "a\*b\#". Used for text nodes and image captions.
void escape_inline(std::string &out, std::string_view text) {
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            out += ' ';
            continue;
        }
        if (std::string_view("\\`*_[]<>#|").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
}

// level is 1–6 for a heading style and 0 otherwise. based_on holds the parent style id, or is
// empty.
struct Style {
    int level = 0;
    std::string based_on;
};

// Defaults are used when a level has no numFmt or start: ordered, counting from 1.
struct ListLevel {
    bool ordered = true;
    long start = 1;
};

using LevelMap = std::map<int, ListLevel>;

// Holds one conversion. m_body points into m_document, so the document must stay alive while
// blocks are built. m_counters and m_columns change as list paragraphs are emitted, so the output
// depends on the order in which paragraphs are visited.
class DocxConverter {
public:
    explicit DocxConverter(const jobs::JobContext *job) : m_job(job) {}

    // Blocks are separated by a blank line. The size is checked after each append, so an oversized
    // result fails at the first block that crosses the limit.
    std::expected<std::string, jobs::Error> run(const zip::PartMap &parts) {
        TRY(parse_all(parts));
        auto blocks = TRY(container_blocks(m_body));
        std::string result;
        for (const std::string &block : blocks) {
            if (!result.empty()) {
                result += "\n\n";
            }
            result += block;
            if (result.size() > kMaxResultBytes) {
                return std::unexpected(failure(kDocxResultTooLargeMessage));
            }
        }
        return result;
    }

private:
    // May be null. In that case check always succeeds and cancellation is never observed.
    const jobs::JobContext *m_job;
    XmlBudget m_budget;
    std::unique_ptr<pugi::xml_document> m_document;
    // Namespace URI of the document root, either transitional or strict. Every w: element and
    // attribute lookup in styles, numbering and body uses it.
    std::string_view m_ns;
    pugi::xml_node m_body;
    // Maps a relationship id to its percent-escaped target. Only http, https and mailto targets
    // are kept.
    std::unordered_map<std::string, std::string> m_links;
    std::unordered_map<std::string, Style> m_styles;
    // Maps a numId to its level definitions, with lvlOverride start values already applied.
    std::unordered_map<std::string, LevelMap> m_numbering;
    // Next number for each (numId, level) pair. list_item erases deeper levels whenever a
    // shallower item is emitted.
    std::map<std::pair<std::string, int>, long> m_counters;
    // Content column of the most recent list item at each level, used to indent child items under
    // their parent's text.
    std::map<int, std::size_t> m_columns;

    std::expected<void, jobs::Error> check() const {
        return m_job != nullptr ? m_job->check() : std::expected<void, jobs::Error>();
    }

    // ---- Parts ----

    std::expected<std::unique_ptr<pugi::xml_document>, jobs::Error> parse(const zip::PartMap &parts,
                                                                          const std::string &name) {
        // A missing part yields a null pointer rather than an error, so parse_all decides which
        // parts are required. All parts share m_budget.
        const auto found = parts.find(name);
        if (found == parts.end()) {
            return std::unique_ptr<pugi::xml_document>();
        }
        return parse_docx_part(found->second, m_budget, m_job);
    }

    // All five parts are parsed before any validation. Only the content types part and the main
    // document are required; the relationships, styles and numbering parts are read only when
    // present.
    std::expected<void, jobs::Error> parse_all(const zip::PartMap &parts) {
        auto types = TRY(parse(parts, "[Content_Types].xml"));
        auto document = TRY(parse(parts, "word/document.xml"));
        auto relationships = TRY(parse(parts, "word/_rels/document.xml.rels"));
        auto styles = TRY(parse(parts, "word/styles.xml"));
        auto numbering = TRY(parse(parts, "word/numbering.xml"));
        if (!types || !document || !valid_content_types(*types)) {
            return std::unexpected(failure(kDocxDamagedMessage));
        }
        m_document = std::move(document);
        const pugi::xml_node root = m_document->document_element();
        m_ns = element_namespace(root);
        // The root must be a "document" element in one of the two WordprocessingML namespaces.
        // Anything else counts as a damaged file.
        if ((m_ns != kWordTransitionalNamespace && m_ns != kWordStrictNamespace) ||
            local_name(root.name()) != "document") {
            return std::unexpected(failure(kDocxDamagedMessage));
        }
        m_body = child_element(root, m_ns, "body");
        if (!m_body) {
            return std::unexpected(failure(kDocxDamagedMessage));
        }
        if (relationships) {
            read_links(*relationships);
        }
        if (styles) {
            read_styles(*styles);
        }
        if (numbering) {
            read_numbering(*numbering);
        }
        return {};
    }

    // Requires an Override entry that declares /word/document.xml with the main document content
    // type. Default entries alone never satisfy this check.
    static bool valid_content_types(const pugi::xml_document &types) {
        const pugi::xml_node root = types.document_element();
        if (element_namespace(root) != kContentTypesNamespace) {
            return false;
        }
        for (const pugi::xml_node child : root.children()) {
            if (is_element(child, kContentTypesNamespace, "Override") &&
                std::string_view(child.attribute("PartName").value()) == "/word/document.xml" &&
                std::string_view(child.attribute("ContentType").value()) == kDocumentContentType) {
                return true;
            }
        }
        return false;
    }

    static bool acceptable_target(std::string_view target) {
        const std::string start = lower(target.substr(0, 8));
        if (!start.starts_with("http://") && !start.starts_with("https://") &&
            !start.starts_with("mailto:")) {
            return false;
        }
        return std::none_of(target.begin(), target.end(),
                            [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
    }

    // Only relationships whose Type ends in "/hyperlink" are kept. Parentheses, angle brackets and
    // backslashes are percent-encoded so the target cannot end the "(...)" part of the link early.
    // When an Id repeats, the later entry replaces the earlier one.
    void read_links(const pugi::xml_document &relationships) {
        for (const pugi::xml_node child : relationships.document_element().children()) {
            if (!is_element(child, kPackageRelationshipsNamespace, "Relationship")) {
                continue;
            }
            const std::string_view type = child.attribute("Type").value();
            const std::string_view target = child.attribute("Target").value();
            if (!type.ends_with("/hyperlink") || !acceptable_target(target)) {
                continue;
            }
            std::string kept;
            for (const char c : target) {
                switch (c) {
                case '(':
                    kept += "%28";
                    break;
                case ')':
                    kept += "%29";
                    break;
                case '<':
                    kept += "%3C";
                    break;
                case '>':
                    kept += "%3E";
                    break;
                case '\\':
                    kept += "%5C";
                    break;
                default:
                    kept += c;
                }
            }
            m_links[child.attribute("Id").value()] = std::move(kept);
        }
    }

    // Returns the w:val attribute of the element, or null when the element is absent, so lookup
    // chains on missing nodes fall through to null.
    const char *value_of(pugi::xml_node element) const {
        return element ? namespaced_attribute(element, m_ns, "val") : nullptr;
    }

    pugi::xml_node child(pugi::xml_node parent, std::string_view local) const {
        return child_element(parent, m_ns, local);
    }

    // outlineLvl values 0–5 map to heading levels 1–6. For example, "2" gives level 3. Values 6–9
    // or anything unparsable give no heading.
    std::optional<int> outline_level(pugi::xml_node properties) const {
        const auto digit = single_digit(value_of(child(properties, "outlineLvl")), 0, 5);
        return digit ? std::optional<int>(*digit + 1) : std::nullopt;
    }

    // The heading level is taken from the first source that matches, in this order: the display
    // name ("heading 2"), the styleId ("Heading2"), then pPr outlineLvl. A style with no styleId
    // is stored under the empty key.
    void read_styles(const pugi::xml_document &styles) {
        for (const pugi::xml_node node : styles.document_element().children()) {
            if (!is_element(node, m_ns, "style")) {
                continue;
            }
            const char *id = namespaced_attribute(node, m_ns, "styleId");
            const char *name = value_of(child(node, "name"));
            Style style;
            if (auto level = name ? heading_name_level(name, true) : std::nullopt) {
                style.level = *level;
            } else if (auto by_id = id ? heading_name_level(id, false) : std::nullopt) {
                style.level = *by_id;
            } else if (auto outline = outline_level(child(node, "pPr"))) {
                style.level = *outline;
            }
            if (const char *based = value_of(child(node, "basedOn"))) {
                style.based_on = based;
            }
            m_styles[id ? id : ""] = std::move(style);
        }
    }

    // Accepts 1 to 99,999 and returns the fallback otherwise. For example, "0", "-3" or "100000"
    // all give the fallback.
    static long start_value(const char *value, long fallback) {
        const auto number = value ? whole_number(value) : std::nullopt;
        return number && *number >= 1 && *number <= 99'999 ? *number : fallback;
    }

    // Works in two passes. The first collects abstractNum level definitions by abstractNumId. The
    // second gives each num a copy of its abstract levels, then applies startOverride values.
    // Because abstract definitions are gathered first, their position in the file relative to num
    // elements does not matter.
    void read_numbering(const pugi::xml_document &numbering) {
        std::unordered_map<std::string, LevelMap> abstract;
        const pugi::xml_node root = numbering.document_element();
        for (const pugi::xml_node node : root.children()) {
            if (!is_element(node, m_ns, "abstractNum")) {
                continue;
            }
            LevelMap levels;
            for (const pugi::xml_node level : node.children()) {
                if (!is_element(level, m_ns, "lvl")) {
                    continue;
                }
                const char *ilvl = namespaced_attribute(level, m_ns, "ilvl");
                const auto index = ilvl ? whole_number(ilvl) : std::nullopt;
                // Only levels 0–8 are kept, matching the clamp used in list_item.
                if (!index || *index > 8) {
                    continue;
                }
                const pugi::xml_node format = child(level, "numFmt");
                const char *format_value = value_of(format);
                ListLevel entry;
                // Only an explicit "bullet" format makes a level unordered. A missing numFmt or
                // val counts as ordered.
                entry.ordered = !format || format_value == nullptr ||
                                std::string_view(format_value) != "bullet";
                entry.start = start_value(value_of(child(level, "start")), 1);
                levels[static_cast<int>(*index)] = entry;
            }
            const char *id = namespaced_attribute(node, m_ns, "abstractNumId");
            abstract[id ? id : ""] = std::move(levels);
        }
        for (const pugi::xml_node node : root.children()) {
            if (!is_element(node, m_ns, "num")) {
                continue;
            }
            const char *abstract_id = value_of(child(node, "abstractNumId"));
            const auto found = abstract.find(abstract_id ? abstract_id : "");
            // A num whose abstractNumId is unknown gets an empty map. Its items then use "- "
            // markers and counters that start at 1.
            LevelMap levels = found != abstract.end() ? found->second : LevelMap();
            for (const pugi::xml_node override_node : node.children()) {
                if (!is_element(override_node, m_ns, "lvlOverride")) {
                    continue;
                }
                const char *ilvl = namespaced_attribute(override_node, m_ns, "ilvl");
                const auto index = ilvl ? whole_number(ilvl) : std::nullopt;
                const pugi::xml_node start = child(override_node, "startOverride");
                // An override applies only to a level that the abstract definition already has. An
                // override for any other level is ignored.
                if (!index || !start || !levels.contains(static_cast<int>(*index))) {
                    continue;
                }
                ListLevel &level = levels[static_cast<int>(*index)];
                level.start = start_value(value_of(start), level.start);
            }
            const char *id = namespaced_attribute(node, m_ns, "numId");
            m_numbering[id ? id : ""] = std::move(levels);
        }
    }

    // ---- Inline content ----

    bool in_main(pugi::xml_node node) const {
        // True only for elements in the main namespace. Text nodes and elements from any other
        // namespace are skipped by callers.
        return node.type() == pugi::node_element && element_namespace(node) == m_ns;
    }

    // A missing val counts as on, so <w:b/> means bold. Only "false", "0" and "off" switch a
    // property off; any other value leaves it on.
    static bool toggled_on(const char *value) {
        if (value == nullptr) {
            return true;
        }
        const std::string_view text = value;
        return text != "false" && text != "0" && text != "off";
    }

    // The property element must be present in rPr. For example, <w:i w:val="0"/> gives false, and
    // an rPr without w:i also gives false.
    bool run_toggle(pugi::xml_node run, std::string_view property) const {
        const pugi::xml_node found = child(child(run, "rPr"), property);
        return found && toggled_on(value_of(found));
    }

    bool has_code_style(pugi::xml_node run) const {
        const char *style = value_of(child(child(run, "rPr"), "rStyle"));
        return style != nullptr && std::string_view(style) == kInlineCodeStyle;
    }

    // Only the ascii font attribute is consulted. A run whose font is set another way never counts
    // as monospace here.
    bool has_monospace_font(pugi::xml_node run) const {
        const pugi::xml_node fonts = child(child(run, "rPr"), "rFonts");
        const char *ascii = fonts ? namespaced_attribute(fonts, m_ns, "ascii") : nullptr;
        if (ascii == nullptr) {
            return false;
        }
        const std::string name = lower(ascii);
        return std::find(kMonospaceFonts.begin(), kMonospaceFonts.end(), name) !=
               kMonospaceFonts.end();
    }

    // Returns unescaped text for code. Tabs and breaks stay as real tab and newline characters,
    // unlike inline_of, which escapes text and writes four spaces for a tab.
    std::string raw_run_content(pugi::xml_node run) const {
        std::string content;
        for (const pugi::xml_node node : run.children()) {
            if (!in_main(node)) {
                continue;
            }
            const std::string_view local = local_name(node.name());
            if (local == "t") {
                content += node_text(node);
            } else if (local == "tab") {
                content += '\t';
            } else if (local == "br" || local == "cr") {
                content += '\n';
            }
        }
        return content;
    }

    // Takes the first docPr descendant in any namespace and uses descr, then title, then "image".
    // When no docPr exists, the null node's attributes read as empty strings, so the caption is
    // "[Image: image]".
    static std::string caption(pugi::xml_node drawing) {
        pugi::xml_node found = drawing.find_node([](pugi::xml_node node) {
            return node.type() == pugi::node_element && local_name(node.name()) == "docPr";
        });
        std::string_view label = found.attribute("descr").value();
        if (label.empty()) {
            label = found.attribute("title").value();
        }
        if (label.empty()) {
            label = "image";
        }
        std::string out = "[Image: ";
        escape_inline(out, label);
        out += "]";
        return out;
    }

    std::string children_inline(pugi::xml_node node) const {
        std::string out;
        for (const pugi::xml_node child_node : node.children()) {
            if (child_node.type() == pugi::node_element) {
                out += inline_of(child_node);
            }
        }
        return out;
    }

    // The fence comes from code_fence_for with a minimum of one backtick. Spaces pad the content
    // unless it is blank, so content that starts or ends with a backtick stays apart from the
    // fence.
    std::string code_span(std::string_view content) const {
        const std::string fence = code_fence_for(content, 1);
        if (text::trim_markup_space(content).empty()) {
            return fence + std::string(content) + fence;
        }
        return fence + " " + std::string(content) + " " + fence;
    }

    // A code-styled or monospace run with no text falls through to normal handling. Emphasis wraps
    // only the trimmed core, so outer spaces stay outside the markers: " x " in bold becomes "
    // **x** ". A run that is both italic and bold gives "***x***". Whitespace-only text is
    // returned unchanged.
    std::string run_inline(pugi::xml_node run) const {
        if (has_code_style(run) || has_monospace_font(run)) {
            const std::string content = raw_run_content(run);
            if (!content.empty()) {
                return code_span(content);
            }
        }
        const std::string text = children_inline(run);
        std::size_t begin = 0;
        while (begin < text.size() && text::is_markup_space(text[begin])) {
            ++begin;
        }
        std::size_t end = text.size();
        while (end > begin && text::is_markup_space(text[end - 1])) {
            --end;
        }
        if (begin == end) {
            return text;
        }
        std::string core = text.substr(begin, end - begin);
        if (run_toggle(run, "i")) {
            core = "*" + core + "*";
        }
        if (run_toggle(run, "b")) {
            core = "**" + core + "**";
        }
        return text.substr(0, begin) + core + text.substr(end);
    }

    // The r:id attribute is looked up in both the transitional and the strict relationship
    // namespace. An unknown id, a rejected target or empty link text falls back to the plain inner
    // text.
    std::string hyperlink_inline(pugi::xml_node link) const {
        const std::string text = children_inline(link);
        const char *id = namespaced_attribute(link, kRelationshipIdTransitionalNamespace, "id");
        if (id == nullptr) {
            id = namespaced_attribute(link, kRelationshipIdStrictNamespace, "id");
        }
        const auto target = id ? m_links.find(id) : m_links.end();
        if (target == m_links.end() || text.empty()) {
            return text;
        }
        return "[" + text + "](" + target->second + ")";
    }

    std::string inline_of(pugi::xml_node node) const {
        if (!in_main(node)) {
            return {};
        }
        const std::string_view local = local_name(node.name());
        // Deleted text, moved-from text, field instructions and property elements produce nothing.
        // Any element not named below is recursed into, so wrappers such as ins still contribute
        // their runs.
        if (local == "del" || local == "moveFrom" || local == "instrText" || local == "pPr" ||
            local == "rPr" || local == "tblPr" || local == "tcPr") {
            return {};
        }
        if (local == "t") {
            std::string out;
            escape_inline(out, node_text(node));
            return out;
        }
        // A tab becomes four spaces in ordinary text. Only code content keeps the real tab.
        if (local == "tab") {
            return "    ";
        }
        if (local == "br" || local == "cr") {
            return "\n";
        }
        if (local == "drawing" || local == "pict") {
            return caption(node);
        }
        if (local == "r") {
            return run_inline(node);
        }
        if (local == "hyperlink") {
            return hyperlink_inline(node);
        }
        return children_inline(node);
    }

    // ---- Paragraphs ----

    int heading_level(pugi::xml_node paragraph) const {
        // The paragraph's own outlineLvl wins. Otherwise the pStyle id is tested as "HeadingN" at
        // each step before the m_styles lookup. For example, a style "MyTitle" with level 0 and
        // basedOn "Heading1" gives 1 on the second step. An unknown id, an empty basedOn or
        // reaching the step limit gives 0.
        const pugi::xml_node properties = child(paragraph, "pPr");
        if (auto own = outline_level(properties)) {
            return *own;
        }
        const char *style_id = value_of(child(properties, "pStyle"));
        std::string id = style_id ? style_id : "";
        for (int step = 0; step < kMaxStyleChain && style_id != nullptr; ++step) {
            if (auto level = heading_name_level(id, false)) {
                return *level;
            }
            const auto found = m_styles.find(id);
            if (found == m_styles.end()) {
                return 0;
            }
            if (found->second.level != 0) {
                return found->second.level;
            }
            id = found->second.based_on;
            if (id.empty()) {
                return 0;
            }
        }
        return 0;
    }

    // A missing numId or numId "0" means the paragraph is not a list item. An ilvl outside 0–8 is
    // treated as 0. Example: numId 5, level 0, start 3 gives "3. " and stores 4. A later level-0
    // item gives "4. " and erases the level-1 counter, so the next child restarts at its own
    // start.
    std::optional<std::string> list_item(pugi::xml_node paragraph, const std::string &text) {
        const pugi::xml_node number_properties = child(child(paragraph, "pPr"), "numPr");
        const char *numbering_id = value_of(child(number_properties, "numId"));
        if (numbering_id == nullptr || std::string_view(numbering_id) == "0") {
            return std::nullopt;
        }
        const std::string id = numbering_id;
        const char *level_value = value_of(child(number_properties, "ilvl"));
        const auto parsed_level = level_value ? whole_number(level_value) : std::nullopt;
        const int level = parsed_level && *parsed_level <= 8 ? static_cast<int>(*parsed_level) : 0;

        const ListLevel *definition = nullptr;
        if (const auto found = m_numbering.find(id); found != m_numbering.end()) {
            if (const auto level_found = found->second.find(level);
                level_found != found->second.end()) {
                definition = &level_found->second;
            }
        }
        const auto key = std::make_pair(id, level);
        long number = 1;
        if (const auto counter = m_counters.find(key); counter != m_counters.end()) {
            number = counter->second;
        } else if (definition != nullptr) {
            number = definition->start;
        }
        m_counters[key] = number + 1;
        for (int deeper = level + 1; deeper <= 8; ++deeper) {
            m_counters.erase(std::make_pair(id, deeper));
        }
        std::size_t indent = 0;
        // A child is indented to its parent's content column. For example, parent "10. " at indent
        // 0 has column 4, and a "- " child at indent 4 has column 6. If no item has been seen at
        // the parent level, the indent is level × 4.
        if (level > 0) {
            const auto column = m_columns.find(level - 1);
            indent =
                column != m_columns.end() ? column->second : static_cast<std::size_t>(level) * 4;
        }
        const std::string marker =
            definition != nullptr && definition->ordered ? std::to_string(number) + ". " : "- ";
        const std::size_t content_column = indent + marker.size();
        m_columns[level] = content_column;
        std::string item(indent, ' ');
        item += marker;
        // Lines after a break are indented to the content column so they stay inside the same list
        // item.
        for (const char c : text) {
            item += c;
            if (c == '\n') {
                item.append(content_column, ' ');
            }
        }
        return item;
    }

    std::string paragraph(pugi::xml_node node) {
        // The heading check comes before the list check, so a numbered heading is emitted as a
        // heading and does not advance any list counter.
        const std::string text(text::trim_markup_space(children_inline(node)));
        if (const int level = heading_level(node); level > 0) {
            return std::string(static_cast<std::size_t>(level), '#') + " " + text;
        }
        if (auto item = list_item(node, text)) {
            return std::move(*item);
        }
        std::string out;
        // Outside headings and lists, two trailing spaces are placed before each newline so a soft
        // break stays a hard line break in Markdown.
        for (const char c : text) {
            if (c == '\n') {
                out += "  ";
            }
            out += c;
        }
        return out;
    }

    // The raw line of a paragraph made only of monospace runs, or nothing.
    std::optional<std::string> code_line(pugi::xml_node paragraph) const {
        std::size_t runs = 0;
        std::string line;
        for (const pugi::xml_node node : paragraph.children()) {
            if (!is_element(node, m_ns, "r")) {
                continue;
            }
            // A single non-monospace or code-styled run disqualifies the whole paragraph. Non-run
            // children such as hyperlinks are skipped while the line is built. A paragraph with no
            // runs at all is not a code line.
            if (!has_monospace_font(node) || has_code_style(node)) {
                return std::nullopt;
            }
            ++runs;
            line += raw_run_content(node);
        }
        if (runs == 0) {
            return std::nullopt;
        }
        return line;
    }

    // ---- Blocks ----

    static void flush_code(Blocks &blocks, std::vector<std::string> &lines) {
        if (lines.empty()) {
            return;
        }
        std::string code;
        for (const std::string &line : lines) {
            // A newline goes before every line except the first, so blank lines survive: ["a", "",
            // "b"] becomes "a\n\nb".
            if (!code.empty() || &line != &lines.front()) {
                code += '\n';
            }
            code += line;
        }
        const std::string fence = code_fence_for(code, 3);
        blocks.push_back(fence + "\n" + code + "\n" + fence);
        lines.clear();
    }

    static void append_blocks(Blocks &blocks, Blocks more) {
        for (std::string &block : more) {
            blocks.push_back(std::move(block));
        }
    }

    // Recurses through content controls (via sdtContent), insertions and moveTo wrappers. Tables
    // go to table, and other elements are dropped. Cancellation is checked before each child.
    // Pending code lines are flushed before any other block so order is kept. Empty blocks are
    // removed at the end, so empty paragraphs add no extra blank lines in run.
    std::expected<Blocks, jobs::Error> container_blocks(pugi::xml_node container) {
        Blocks blocks;
        std::vector<std::string> code;
        for (const pugi::xml_node node : container.children()) {
            TRY(check());
            if (!in_main(node)) {
                continue;
            }
            const std::string_view local = local_name(node.name());
            if (local == "p") {
                if (auto line = code_line(node)) {
                    code.push_back(std::move(*line));
                    continue;
                }
                flush_code(blocks, code);
                blocks.push_back(paragraph(node));
                continue;
            }
            pugi::xml_node inner;
            if (local == "sdt") {
                inner = child(node, "sdtContent");
            } else if (local == "ins" || local == "moveTo") {
                inner = node;
            } else if (local != "tbl") {
                continue;
            }
            flush_code(blocks, code);
            auto more = TRY(local == "tbl" ? table(node) : container_blocks(inner));
            append_blocks(blocks, std::move(more));
        }
        flush_code(blocks, code);
        std::erase_if(blocks, [](const std::string &block) { return block.empty(); });
        return blocks;
    }

    // A missing element gives the fallback. A present value must be one or two digits between
    // minimum and 32, or the whole import fails. For example, gridSpan "3" gives 3, while "0"
    // (minimum 1) or "100" fails.
    std::expected<std::size_t, jobs::Error> span_value(pugi::xml_node properties,
                                                       std::string_view local, std::size_t fallback,
                                                       std::size_t minimum) const {
        const pugi::xml_node element = child(properties, local);
        if (!element) {
            return fallback;
        }
        const char *value = value_of(element);
        const std::string_view text = value ? value : "";
        const bool digits =
            !text.empty() && text.size() <= 2 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        const auto number = digits ? whole_number(text) : std::nullopt;
        if (!number || static_cast<std::size_t>(*number) < minimum ||
            *number > static_cast<long>(kMaxRowCells)) {
            return std::unexpected(failure(kDocxInvalidSpanMessage));
        }
        return static_cast<std::size_t>(*number);
    }

    // Joins the cell's blocks with spaces and turns newlines into spaces, because a Markdown table
    // row must fit on one line.
    std::expected<std::string, jobs::Error> cell_text(pugi::xml_node cell) {
        auto blocks = TRY(container_blocks(cell));
        std::string text;
        for (const std::string &block : blocks) {
            if (!text.empty()) {
                text += ' ';
            }
            text += block;
        }
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    }

    // Cells are padded so columns line up across merged cells: gridBefore empties, then each
    // cell's text followed by span − 1 empties, then gridAfter empties. For example, gridSpan 2
    // yields the text and then "".
    std::expected<std::vector<std::string>, jobs::Error> row_cells(pugi::xml_node row) {
        const pugi::xml_node properties = child(row, "trPr");
        auto before = span_value(properties, "gridBefore", 0, 0);
        // gridAfter is read only when gridBefore is valid. Otherwise gridBefore's error is
        // returned.
        auto after = TRY(before ? span_value(properties, "gridAfter", 0, 0) : before);
        std::vector<std::string> cells;
        const auto add_empty = [&](std::size_t count) -> bool {
            if (cells.size() + count > kMaxRowCells) {
                return false;
            }
            cells.resize(cells.size() + count);
            return true;
        };
        if (!add_empty(*before)) {
            return std::unexpected(failure(kDocxTableTooLargeMessage));
        }
        for (const pugi::xml_node cell : row.children()) {
            if (!is_element(cell, m_ns, "tc")) {
                continue;
            }
            auto span = TRY(span_value(child(cell, "tcPr"), "gridSpan", 1, 1));
            if (cells.size() + span > kMaxRowCells) {
                return std::unexpected(failure(kDocxTableTooLargeMessage));
            }
            auto text = TRY(cell_text(cell));
            cells.push_back(std::move(text));
            // The check just above guarantees room for the whole span, so this call always
            // succeeds.
            add_empty(span - 1);
        }
        if (!add_empty(after)) {
            return std::unexpected(failure(kDocxTableTooLargeMessage));
        }
        return cells;
    }

    // Every row is padded to the widest row, and the first row becomes the header with a "---"
    // separator row. For example, rows of 2 and 3 cells give width 3, with the first row padded by
    // one empty cell. A table with no rows, or only empty rows, yields no block.
    std::expected<Blocks, jobs::Error> table(pugi::xml_node node) {
        std::vector<std::vector<std::string>> rows;
        std::size_t width = 0;
        for (const pugi::xml_node row : node.children()) {
            if (!is_element(row, m_ns, "tr")) {
                continue;
            }
            if (rows.size() == kMaxRows) {
                return std::unexpected(failure(kDocxTableTooLargeMessage));
            }
            auto cells = TRY(row_cells(row));
            width = std::max(width, cells.size());
            rows.push_back(std::move(cells));
            TRY(check());
        }
        if (rows.empty() || width == 0) {
            return Blocks{};
        }
        std::string markdown;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            rows[r].resize(width);
            markdown += "| ";
            for (std::size_t c = 0; c < width; ++c) {
                markdown += c == 0 ? "" : " | ";
                markdown += rows[r][c];
            }
            markdown += " |";
            if (r == 0) {
                markdown += "\n|";
                for (std::size_t c = 0; c < width; ++c) {
                    markdown += " --- |";
                }
            }
            if (r + 1 < rows.size()) {
                markdown += '\n';
            }
        }
        return Blocks{std::move(markdown)};
    }
};

} // namespace

// The job may be null, in which case the conversion runs without cancellation checks.
std::expected<std::string, jobs::Error> docx_to_markdown(const zip::PartMap &parts,
                                                         const jobs::JobContext *job) {
    DocxConverter converter(job);
    return converter.run(parts);
}

std::expected<std::string, jobs::Error> import_docx(const ImportSource &source,
                                                    const ImportOptions &options) {
    // Missing bytes are reported with the same too-large message as oversized input. The limit is
    // checked before unzipping.
    if (!source.bytes || source.bytes->size() > kMaxDocxInputBytes) {
        return std::unexpected(failure(kDocxTooLargeMessage));
    }
    zip::PartMap parts;
    // The package read must end within its own 15-second limit: a step token follows the
    // caller's token and carries that deadline, checked after every slice of the read.
    {
        const jobs::CancellationToken read_token(options.signal, jobs::kPackageReadTimeLimit);
        auto read = TRY(zip::docx_parts(*source.bytes, &read_token));
        parts = std::move(read);
    }
    // The conversion stops at its step boundaries when the caller's token is raised.
    const jobs::CancellationToken never_raised;
    // When the caller gives no signal, a token that is never raised stands in. Sentences reported
    // by the job are forwarded only when options.progress is set.
    const jobs::JobContext job(options.signal != nullptr ? *options.signal : never_raised,
                               [&](std::string sentence) {
                                   if (options.progress) {
                                       options.progress(sentence);
                                   }
                               });
    // Catches a cancellation raised after the package read, before any conversion work starts.
    TRY(job.check());
    auto markdown = docx_to_markdown(parts, &job);
    // The notice is sent only when conversion succeeds.
    if (markdown && options.notice) {
        options.notice(std::string(kDocxNotice));
    }
    return markdown;
}

} // namespace quorvello::imports
