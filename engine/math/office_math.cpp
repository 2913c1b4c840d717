/*
 * Turns the MathML tree JSON that the engine produces into Office Math XML.
 * `office_math_from_tree` parses the JSON, and one `OfficeMathWriter` walks it from the root
 * through `node`, which appends markup to a single string. Each tree node is an object: "k" names
 * its kind, "c" holds its children array and "t" holds its text. `node` chooses the output by kind
 * and uses `child`, `child_in` and `children` to reach positional children, and `table` to reach
 * matrix rows. The first failure stops the walk and is returned. `equation_office` runs the guard
 * and the engine's tree step before the conversion.
 */
#include "engine/math/office_math.h"

#include "engine/jobs/result.h"
#include "engine/math/equation_guard.h"
#include "engine/text/xml_escape.h"

#include <nlohmann/json.hpp>

#include <array>

namespace quorvello::math {
namespace {

using nlohmann::json;

// Wraps a message in the unexpected `Error` form that every failure path in this file returns.
std::unexpected<Error> fail(std::string_view message) {
    return std::unexpected(Error{std::string(message)});
}

// Nodes that stand for nothing but their children.
constexpr std::array<std::string_view, 7> kTransparentKinds = {
    "math", "mrow", "inferredMrow", "TeXAtom", "mstyle", "mtd", "mpadded"};
// Token nodes that become one run of their text.
constexpr std::array<std::string_view, 4> kRunKinds = {"mi", "mn", "mo", "mtext"};

bool one_of(std::string_view kind, std::span<const std::string_view> kinds) {
    return std::ranges::find(kinds, kind) != kinds.end();
}

// Apostrophes are escaped and control characters kept; the result fills both `m:t` text and the
// double-quoted `m:chr` attribute of accents.
void append_escaped(std::string &out, std::string_view text) {
    text::append_xml_escaped(out, text, {.apostrophe = true, .drop_controls = false});
}

/// Writes a tree into Office Math. One instance per conversion.
class OfficeMathWriter {
public:
    // `depth` is 0 at the root and grows by one for each level of children; deeper than
    // `kMaxOfficeMathDepth` fails the whole conversion.
    std::expected<void, Error> node(const json &value, int depth);

    // Moves the buffer out, so the writer holds nothing afterwards.
    std::string take() { return std::move(m_out); }

private:
    const json *child(const json &value, std::size_t index) const;
    std::expected<void, Error> child_in(const json &value, std::size_t index, std::string_view tag,
                                        int depth);
    std::expected<void, Error> children(const json &value, int depth);
    std::expected<void, Error> table(const json &value, int depth);
    void run(std::string_view text);
    static void collect_text(const json &value, std::string &text, int depth);
    static std::string text_of(const json *value);

    std::string m_out;
};

// Returns null when there is no "c" array, the index is past its end, or the item is not an
// object. Callers treat null as an empty slot, not as an error.
const json *OfficeMathWriter::child(const json &value, std::size_t index) const {
    const auto found = value.find("c");
    if (found == value.end() || !found->is_array() || index >= found->size()) {
        return nullptr;
    }
    const json &item = (*found)[index];
    return item.is_object() ? &item : nullptr;
}

// The open and close tags are always written, even when the child is missing, so a one-child
// `msub` still gives `<m:sub></m:sub>`.
std::expected<void, Error> OfficeMathWriter::child_in(const json &value, std::size_t index,
                                                      std::string_view tag, int depth) {
    m_out += '<';
    m_out += tag;
    m_out += '>';
    if (const json *item = child(value, index)) {
        if (auto written = node(*item, depth + 1); !written) {
            return written;
        }
    }
    m_out += "</";
    m_out += tag;
    m_out += '>';
    return {};
}

// Missing "c" writes nothing, and non-object children are skipped silently.
std::expected<void, Error> OfficeMathWriter::children(const json &value, int depth) {
    const auto found = value.find("c");
    if (found == value.end() || !found->is_array()) {
        return {};
    }
    for (std::size_t i = 0; i < found->size(); ++i) {
        if (const json *item = child(value, i)) {
            if (auto written = node(*item, depth + 1); !written) {
                return written;
            }
        }
    }
    return {};
}

// Concatenates this node's "t" and then its descendants' texts in order, so a node with text "x"
// and a child with text "y" gives "xy". Past the depth limit the text is cut short silently
// instead of failing.
void OfficeMathWriter::collect_text(const json &value, std::string &text, int depth) {
    if (!value.is_object() || depth > kMaxOfficeMathDepth) {
        return;
    }
    if (const auto found = value.find("t"); found != value.end() && found->is_string()) {
        text += found->get_ref<const std::string &>();
    }
    if (const auto found = value.find("c"); found != value.end() && found->is_array()) {
        for (const json &item : *found) {
            collect_text(item, text, depth + 1);
        }
    }
}

// A null node gives an empty string, so an accent without a second child gets an empty `m:chr`
// value.
std::string OfficeMathWriter::text_of(const json *value) {
    std::string text;
    if (value != nullptr) {
        collect_text(*value, text, 0);
    }
    return text;
}

// `xml:space="preserve"` keeps leading and trailing spaces, such as the single space that `mspace`
// produces.
void OfficeMathWriter::run(std::string_view text) {
    m_out += R"(<m:r><m:t xml:space="preserve">)";
    append_escaped(m_out, text);
    m_out += "</m:t></m:r>";
}

// Rows that are not objects are skipped. A row of any kind other than `mtr` or `mlabeledtr` fails
// the whole conversion. Cells are passed `depth + 1`, and `child_in` adds one more.
std::expected<void, Error> OfficeMathWriter::table(const json &value, int depth) {
    m_out += "<m:m>";
    const auto rows = value.find("c");
    for (std::size_t r = 0; rows != value.end() && rows->is_array() && r < rows->size(); ++r) {
        const json *row = child(value, r);
        if (row == nullptr) {
            continue;
        }
        const std::string kind = row->value("k", "");
        if (kind != "mtr" && kind != "mlabeledtr") {
            return fail(kNeedsOtherOfficeForm);
        }
        // A labelled row's first child is its equation label, not a cell of the matrix.
        const std::size_t first = kind == "mlabeledtr" ? 1 : 0;
        // The count includes the label slot, so an `mlabeledtr` with 3 children writes 2 `m:e`
        // cells, and one holding only its label writes an empty `m:mr`.
        const std::size_t cells =
            row->contains("c") && (*row)["c"].is_array() ? (*row)["c"].size() : 0;
        m_out += "<m:mr>";
        for (std::size_t c = first; c < cells; ++c) {
            if (auto written = child_in(*row, c, "m:e", depth + 1); !written) {
                return written;
            }
        }
        m_out += "</m:mr>";
    }
    m_out += "</m:m>";
    return {};
}

// Depth and type are checked before anything is read from the node.
std::expected<void, Error> OfficeMathWriter::node(const json &value, int depth) {
    if (depth > kMaxOfficeMathDepth || !value.is_object()) {
        return fail(kUnsupportedEquation);
    }
    // A missing "k" gives the empty string, which matches no kind below and ends at the final
    // failure.
    const std::string kind = value.value("k", "");
    if (one_of(kind, kTransparentKinds)) {
        return children(value, depth);
    }
    if (one_of(kind, kRunKinds)) {
        run(text_of(&value));
        return {};
    }
    if (kind == "mspace") {
        run(" ");
        return {};
    }
    if (kind == "mtable") {
        return table(value, depth);
    }
    // Writes children 0 and 1 into two named slots inside `outer`; any further children are
    // ignored.
    const auto two = [&](std::string_view outer, std::string_view first_tag,
                         std::string_view second_tag) -> std::expected<void, Error> {
        m_out += '<';
        m_out += outer;
        m_out += '>';
        if (auto a = child_in(value, 0, first_tag, depth); !a) {
            return a;
        }
        if (auto b = child_in(value, 1, second_tag, depth); !b) {
            return b;
        }
        m_out += "</";
        m_out += outer;
        m_out += '>';
        return {};
    };
    if (kind == "mfrac") {
        return two("m:f", "m:num", "m:den");
    }
    if (kind == "msub") {
        return two("m:sSub", "m:e", "m:sub");
    }
    if (kind == "msup") {
        return two("m:sSup", "m:e", "m:sup");
    }
    if (kind == "munder") {
        return two("m:limLow", "m:e", "m:lim");
    }
    // With "a" missing or false, `mover` is an upper limit; with "a" true, the next branch treats
    // it as an accent.
    if (kind == "mover" && !value.value("a", false)) {
        return two("m:limUpp", "m:e", "m:lim");
    }
    if (kind == "mover") {
        // The accent character is the whole text of child 1, placed in `m:chr`; child 0 is the
        // base.
        m_out += R"(<m:acc><m:accPr><m:chr m:val=")";
        append_escaped(m_out, text_of(child(value, 1)));
        m_out += R"("/></m:accPr>)";
        if (auto base = child_in(value, 0, "m:e", depth); !base) {
            return base;
        }
        m_out += "</m:acc>";
        return {};
    }
    // All children go into one `m:e`, and the degree is hidden and left empty.
    if (kind == "msqrt") {
        m_out += R"(<m:rad><m:radPr><m:degHide m:val="1"/></m:radPr><m:deg/><m:e>)";
        if (auto inside = children(value, depth); !inside) {
            return inside;
        }
        m_out += "</m:e></m:rad>";
        return {};
    }
    // Office Math puts the degree before the base, so child 1 is written before child 0.
    if (kind == "mroot") {
        m_out += "<m:rad>";
        if (auto degree = child_in(value, 1, "m:deg", depth); !degree) {
            return degree;
        }
        if (auto base = child_in(value, 0, "m:e", depth); !base) {
            return base;
        }
        m_out += "</m:rad>";
        return {};
    }
    if (kind == "msubsup") {
        m_out += "<m:sSubSup>";
        for (const auto &[index, tag] :
             {std::pair<std::size_t, std::string_view>{0, "m:e"}, {1, "m:sub"}, {2, "m:sup"}}) {
            if (auto part = child_in(value, index, tag, depth); !part) {
                return part;
            }
        }
        m_out += "</m:sSubSup>";
        return {};
    }
    // Nests the lower limit inside the upper one: children 0 and 1 form an inner `m:limLow`, which
    // becomes the `m:e` of an `m:limUpp` whose `m:lim` is child 2.
    if (kind == "munderover") {
        m_out += "<m:limUpp><m:e>";
        if (auto lower = two("m:limLow", "m:e", "m:lim"); !lower) {
            return lower;
        }
        m_out += "</m:e>";
        if (auto upper = child_in(value, 2, "m:lim", depth); !upper) {
            return upper;
        }
        m_out += "</m:limUpp>";
        return {};
    }
    return fail(kNeedsOtherOfficeForm);
}

} // namespace

// With the no-throw parse, bad JSON comes back as a discarded value instead of an exception. The
// root must be an object.
std::expected<std::string, Error> office_math_from_tree(std::string_view tree_json) {
    const json tree = json::parse(tree_json, nullptr, false);
    if (tree.is_discarded() || !tree.is_object()) {
        return fail(kUnsupportedEquation);
    }
    OfficeMathWriter writer;
    // The tree is fully written before the wrapper is built, so the namespace is declared only on
    // the outer `m:oMath`.
    TRY(writer.node(tree, 0));
    std::string out = R"(<m:oMath xmlns:m=")";
    out += kOfficeMathNamespace;
    out += R"(">)";
    out += writer.take();
    out += "</m:oMath>";
    return out;
}

// The guard runs first, so refused TeX never reaches the engine. Every engine failure, whatever
// its kind, is reported as unsupported.
std::expected<std::string, Error> equation_office(const MathEngine &engine, std::string_view tex,
                                                  Display display) {
    if (equation_refused(tex)) {
        return fail(kUnsupportedEquation);
    }
    const auto tree = engine.mathml_tree(tex, display);
    if (!tree) {
        return fail(kUnsupportedEquation);
    }
    return office_math_from_tree(*tree);
}

} // namespace quorvello::math
