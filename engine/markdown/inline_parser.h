#pragma once

#include <string_view>
#include <vector>

#include "engine/markdown/parser.h"
#include "engine/markdown/references.h"
#include "engine/markdown/token.h"

namespace quorvello::markdown {

/// What the inline parser needs from the block parse.
struct InlineContext {
  const Options& options;
  const ReferenceMap& references;
  Document& document;
};

/// Parses the inline content `text` (a view into storage owned by `context.document`)
/// and appends its inline tokens to `out`, the outermost at `depth`.
void parse_inlines(std::string_view text, const InlineContext& context, int depth,
                   std::vector<Token>& out);

} // namespace quorvello::markdown
