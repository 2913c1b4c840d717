/*
 * Serializes tokens to a JSON array with one object per token. Type, tag, nesting and depth are
 * always present; the other fields appear only when set. append_tokens and append_token call each
 * other to descend into `children`, so the inline tokens nest as arrays inside their parent's
 * object. tokens_to_json ends the text with a newline.
 */
#include "engine/markdown/token_json.h"

#include <cstdio>

namespace quorvello::markdown {
namespace {

void append_json_string(std::string &out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
                out.append(buffer);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

std::string_view alignment_name(Alignment align) {
    switch (align) {
    case Alignment::Left:
        return "left";
    case Alignment::Center:
        return "center";
    case Alignment::Right:
        return "right";
    case Alignment::None:
        break;
    }
    return "";
}

void append_tokens(std::string &out, std::span<const Token> tokens);

void append_token(std::string &out, const Token &token) {
    out.append("{\"type\":");
    append_json_string(out, token_kind_name(token.kind));
    out.append(",\"tag\":");
    append_json_string(out, token.tag());
    // `nesting` is an int8, which to_string promotes to a number such as -1 rather than printing
    // it as a character.
    out.append(",\"nesting\":" + std::to_string(token.nesting));
    out.append(",\"depth\":" + std::to_string(token.depth));
    // `map` appears only for tokens that carry source lines, written as [begin, end] with end
    // exclusive.
    if (token.lines) {
        out.append(",\"map\":[" + std::to_string(token.lines->begin) + "," +
                   std::to_string(token.lines->end) + "]");
    }
    if (!token.markup.empty()) {
        out.append(",\"markup\":");
        append_json_string(out, token.markup);
    }
    if (!token.content.empty()) {
        out.append(",\"content\":");
        append_json_string(out, token.content);
    }
    if (!token.info.empty()) {
        out.append(",\"info\":");
        append_json_string(out, token.info);
    }
    // A number of 0 is left out, so it reads the same as having no number.
    if (token.number != 0) {
        out.append(",\"number\":" + std::to_string(token.number));
    }
    if (token.hidden) {
        out.append(",\"hidden\":true");
    }
    // `tight` is written only on opening tokens, even when a closing token also has it set.
    if (token.tight && token.nesting == 1) {
        out.append(",\"tight\":true");
    }
    if (token.align != Alignment::None) {
        out.append(",\"align\":");
        append_json_string(out, alignment_name(token.align));
    }
    // Attributes become an array of [name, value] pairs in their stored order, for example
    // [["href","x"],["title","y"]].
    if (!token.attrs.empty()) {
        out.append(",\"attrs\":[");
        for (std::size_t i = 0; i < token.attrs.size(); ++i) {
            out.append(i == 0 ? "[" : ",[");
            append_json_string(out, token.attrs[i].name);
            out.push_back(',');
            append_json_string(out, token.attrs[i].value);
            out.push_back(']');
        }
        out.push_back(']');
    }
    if (!token.children.empty()) {
        out.append(",\"children\":");
        append_tokens(out, token.children);
    }
    out.push_back('}');
}

void append_tokens(std::string &out, std::span<const Token> tokens) {
    out.push_back('[');
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        append_token(out, tokens[i]);
    }
    out.push_back(']');
}

} // namespace

std::string tokens_to_json(std::span<const Token> tokens) {
    std::string out;
    append_tokens(out, tokens);
    out.push_back('\n');
    return out;
}

} // namespace quorvello::markdown
