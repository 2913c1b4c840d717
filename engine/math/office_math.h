#pragma once

#include "engine/math/equations.h"
#include "engine/math/error.h"
#include "engine/math/math_engine.h"

#include <expected>
#include <string>
#include <string_view>

namespace quorvello::math {

/// The Office Math namespace of the Office Open XML standard.
inline constexpr std::string_view kOfficeMathNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/math";

/// Deepest MathML tree converted; deeper trees fail like a TeX error.
inline constexpr int kMaxOfficeMathDepth = 500;

/// Converts an internal MathML tree (the JSON of `Typesetter::mathml_tree`) to one
/// `<m:oMath>` element declaring the Office Math namespace. Rows, inferred rows, TeX atoms,
/// styles, table cells and padding give their children; identifiers, numbers, operators and
/// texts give runs of their escaped text; a space gives a run of one space; fractions, roots,
/// scripts, accents, limits and tables give their `m:` structures. Fails with "This equation
/// needs a different Office Math representation." on any other node, and with "Unsupported
/// equation." when the JSON is not such a tree or nests deeper than 500 levels.
[[nodiscard]] std::expected<std::string, Error> office_math_from_tree(std::string_view tree_json);

/// The equation as an Office Math fragment for the DOCX export: the TeX compiled only as far
/// as its MathML tree (no SVG), then converted by `office_math_from_tree`.
/// Fails with "Unsupported equation." when the guard refuses it or the TeX does not compile.
[[nodiscard]] std::expected<std::string, Error>
equation_office(const MathEngine &engine, std::string_view tex, Display display);

} // namespace quorvello::math
