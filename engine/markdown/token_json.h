#pragma once

#include <span>
#include <string>

#include "engine/markdown/token.h"

namespace quorvello::markdown {

/// The tokens as a JSON array, one object per token with its kind name ("type"), tag,
/// nesting, depth, source lines ("map", [begin, end)), markup, content, info, attributes,
/// flags and children. For developer tools and tests; the layout is not a file format.
[[nodiscard]] std::string tokens_to_json(std::span<const Token> tokens);

} // namespace quorvello::markdown
