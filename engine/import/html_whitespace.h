#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace quorvello::imports {

/// The text each text node of a tree shows once its white space is laid out the way a browser
/// lays out normal text: every run of spaces, tabs and line breaks is one space, a space that
/// follows another space (across element edges too) is dropped, and so is a space at the start
/// or end of a block (paragraph, heading, list item, cell, line break, …). Preformatted blocks,
/// inline code and the content of dropped elements are left out: they keep their own text.
/// The tree must outlive this object.
class CollapsedText {
public:
    explicit CollapsedText(const GumboNode *root);

    /// The collapsed text of a text node met by the walk; its raw text otherwise.
    [[nodiscard]] std::string_view of(const GumboNode *text_node) const;

private:
    void visit(const GumboNode *node);
    void text(const GumboNode *node);
    void boundary();

    std::unordered_map<const GumboNode *, std::string> m_text;
    bool m_after_space = true;
    std::string *m_last = nullptr;
};

} // namespace quorvello::imports
