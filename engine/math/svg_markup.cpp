/*
 * Finds and edits parts of typeset SVG markup by plain string search, without parsing it as XML.
 * attribute_value is the one rule for what counts as an attribute: the name must follow a
 * whitespace character and be followed by `="`. view_box and replace_first_attribute both use it,
 * so they always pick the same attribute. recolour_ink builds a new string with every currentColor
 * swapped for the ink colour. format_number writes lengths in their shortest exact form for the
 * width and height attributes.
 */
#include "engine/math/svg_markup.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quorvello::math {
namespace {

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// The position of the value of the first attribute `name`, and its length.
std::optional<std::pair<std::size_t, std::size_t>> attribute_value(std::string_view svg,
                                                                   std::string_view name) noexcept {
    // The search restarts one past each rejected hit, so a name inside a longer one is passed
    // over. For example, "width" inside `stroke-width="0"` follows '-', not a whitespace
    // character, and is skipped.
    for (std::size_t at = svg.find(name); at != std::string_view::npos;
         at = svg.find(name, at + 1)) {
        const std::size_t after = at + name.size();
        // Checking at == 0 first keeps svg[at - 1] from reading before the start. substr clamps at
        // the end, so a name at the very end gives a short piece that fails the `="` test.
        if (at == 0 || !is_space(svg[at - 1]) || svg.substr(after, 2) != "=\"") {
            continue;
        }
        const std::size_t begin = after + 2;
        // The value runs to the next quote, with no escapes. An unclosed quote fails the whole
        // search instead of trying a later match.
        const std::size_t end = svg.find('"', begin);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        return std::pair{begin, end - begin};
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> svg_element(std::string_view markup) noexcept {
    constexpr std::string_view kClose = "</svg>";
    const std::size_t begin = markup.find("<svg");
    // rfind makes the span reach the last close tag, so nested or trailing elements stay inside
    // it. A close that comes before the first "<svg" counts as no span.
    const std::size_t close = markup.rfind(kClose);
    if (begin == std::string_view::npos || close == std::string_view::npos || close < begin) {
        return std::nullopt;
    }
    return markup.substr(begin, close + kClose.size() - begin);
}

std::optional<ViewBox> view_box(std::string_view svg) noexcept {
    const auto value = attribute_value(svg, "viewBox");
    if (!value) {
        return std::nullopt;
    }
    std::string_view text = svg.substr(value->first, value->second);
    std::array<double, 4> numbers{};
    std::size_t count = 0;
    while (true) {
        // Separators are skipped before each number, so leading, trailing or repeated commas and
        // spaces are accepted. For example, " 0,,0 1 1 " yields four numbers.
        while (!text.empty() && (is_space(text.front()) || text.front() == ',')) {
            text.remove_prefix(1);
        }
        if (text.empty()) {
            break;
        }
        // A fifth number makes the whole value invalid instead of being ignored.
        if (count == numbers.size()) {
            return std::nullopt;
        }
        double number = 0;
        // "1e999" fails here with result_out_of_range. "inf" and "nan" parse, so isfinite is
        // needed to reject them.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || !std::isfinite(number)) {
            return std::nullopt;
        }
        numbers[count++] = number;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        // Each number must end at a separator or at the end of the value, so "10px" is rejected
        // instead of read as 10.
        if (!text.empty() && !is_space(text.front()) && text.front() != ',') {
            return std::nullopt;
        }
    }
    if (count != numbers.size()) {
        return std::nullopt;
    }
    return ViewBox{numbers[0], numbers[1], numbers[2], numbers[3]};
}

void replace_first_attribute(std::string &svg, std::string_view name, std::string_view value) {
    if (const auto found = attribute_value(svg, name)) {
        // The value's position comes from the unmodified string and is used once, so a replacement
        // of a different length is fine.
        svg.replace(found->first, found->second, value);
    }
}

void recolour_ink(std::string &svg) {
    constexpr std::string_view kCurrent = "currentColor";
    std::string out;
    out.reserve(svg.size());
    std::size_t from = 0;
    for (std::size_t at = svg.find(kCurrent); at != std::string::npos;
         at = svg.find(kCurrent, from)) {
        out.append(svg, from, at - from);
        out.append(kInkColour);
        from = at + kCurrent.size();
    }
    out.append(svg, from);
    svg = std::move(out);
}

std::string format_number(double value) {
    std::array<char, 64> buffer{};
    // to_chars with no format gives the shortest text that reads back exactly. If the buffer is
    // too small, the result falls back to "0".
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc()) {
        return "0";
    }
    return std::string(buffer.data(), end);
}

} // namespace quorvello::math
