#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvello::math {

/// The four numbers of an SVG viewBox.
struct ViewBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

/// The markup from the first "<svg" to the end of the last "</svg>", or nothing when `markup`
/// holds no such span.
[[nodiscard]] std::optional<std::string_view> svg_element(std::string_view markup) noexcept;

/// The first `viewBox` attribute of `svg` when it holds exactly four finite numbers
/// (separated by whitespace or commas); nothing otherwise.
[[nodiscard]] std::optional<ViewBox> view_box(std::string_view svg) noexcept;

/// Replaces the value of the first attribute called `name` (a whitespace, the name, `="`)
/// by `value`. Leaves `svg` unchanged when it has no such attribute.
void replace_first_attribute(std::string &svg, std::string_view name, std::string_view value);

/// The ink colour every typeset equation is drawn in.
inline constexpr std::string_view kInkColour = "#292e2a";

/// Replaces every `currentColor` by the ink colour.
void recolour_ink(std::string &svg);

/// `value` written the shortest way that reads back exactly ("12.5", "0.016", "3000").
[[nodiscard]] std::string format_number(double value);

} // namespace quorvello::math
