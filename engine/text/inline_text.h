#pragma once

#include "engine/markdown/token.h"

#include <span>
#include <string>

namespace quorvello::text {

/// Where a link's target goes in the plain text of its label.
enum class LinkTargets {
    /// Nowhere: only the label's text.
    Omitted,
    /// Before the label as " (href) ", also when the target is empty.
    BeforeLabel,
    /// After the label as " (href)", left out when the target is empty.
    AfterLabel,
};

/// Whether raw inline HTML keeps its markup as text (an image's alternative text does, as
/// CommonMark renders it).
enum class InlineHtml { Drop, Keep };

/// What an image contributes.
enum class ImageText {
    /// The plain text of its label's tokens, by these same rules.
    LabelText,
    /// Its label as written in the source, markup included.
    LabelSource,
    /// Nothing.
    Omitted,
};

/// The rules of one plain-text rendering of inline tokens.
struct InlineTextRules {
    LinkTargets links = LinkTargets::Omitted;
    InlineHtml html = InlineHtml::Drop;
    ImageText images = ImageText::LabelText;
};

/// Appends the plain text of inline tokens to `out`: text, code and math content, soft and
/// hard breaks as "\n", images and links and raw HTML as `rules` say; emphasis and every
/// other markup dropped.
void append_inline_text(std::span<const markdown::Token> children, std::string &out,
                        const InlineTextRules &rules = {});

/// The plain text of inline tokens, as append_inline_text() writes it.
[[nodiscard]] std::string inline_text(std::span<const markdown::Token> children,
                                      const InlineTextRules &rules = {});

} // namespace quorvello::text
