#include "engine/text/xml_escape.h"

#include <array>
#include <cstdint>

namespace quorvello::text {
namespace {

// What happens to one byte: copied as it is, replaced by one of the entities, or dropped.
enum class Action : std::uint8_t { Copy, Ampersand, Less, Greater, Quote, Apostrophe, Drop };

constexpr std::array<std::string_view, 7> kEntities = {"",       "&amp;",  "&lt;", "&gt;",
                                                       "&quot;", "&apos;", ""};

using ActionTable = std::array<Action, 256>;

constexpr ActionTable make_table(bool apostrophe, bool drop_controls) {
    ActionTable table{};
    if (drop_controls) {
        for (unsigned c = 0; c < 0x20; ++c) {
            if (c != '\t' && c != '\n' && c != '\r') {
                table[c] = Action::Drop;
            }
        }
    }
    table['&'] = Action::Ampersand;
    table['<'] = Action::Less;
    table['>'] = Action::Greater;
    table['"'] = Action::Quote;
    if (apostrophe) {
        table['\''] = Action::Apostrophe;
    }
    return table;
}

// One table per option pair, so the loop makes a single lookup per byte.
constexpr std::array<ActionTable, 4> kTables = {make_table(false, false), make_table(true, false),
                                                make_table(false, true), make_table(true, true)};

} // namespace

void append_xml_escaped(std::string &out, std::string_view text, XmlEscape escape) {
    const ActionTable &table =
        kTables[(escape.apostrophe ? 1U : 0U) + (escape.drop_controls ? 2U : 0U)];
    // Runs of bytes that stay as they are are appended whole: the HTML renderer sends all
    // of a document's text through here.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Action action = table[static_cast<unsigned char>(text[i])];
        if (action == Action::Copy) {
            continue;
        }
        if (i > start) {
            out.append(text.data() + start, i - start);
        }
        out.append(kEntities[static_cast<std::size_t>(action)]);
        start = i + 1;
    }
    if (start < text.size()) {
        out.append(text.data() + start, text.size() - start);
    }
}

} // namespace quorvello::text
