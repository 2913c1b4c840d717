#include "engine/render/base64.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace quorvello::render {
namespace {

bool is_base64_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

/// Strips valid trailing padding; answers nothing when the padding or the length is impossible.
std::optional<std::string_view> unpadded_body(std::string_view text) {
    if (text.size() % 4 == 0) {
        for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i) {
            text.remove_suffix(1);
        }
    }
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (!is_base64_letter(c)) {
            return std::nullopt;
        }
    }
    return text;
}

struct DecodeContextFree {
    void operator()(EVP_ENCODE_CTX *ctx) const { EVP_ENCODE_CTX_free(ctx); }
};

} // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    const auto body = unpadded_body(text);
    if (!body) {
        return std::nullopt;
    }
    // OpenSSL counts in int; callers stay far below that, anything larger is refused.
    if (body->size() > 0x7FFFFFF0) {
        return std::nullopt;
    }
    // OpenSSL wants complete groups of four; restore the padding the body implies.
    std::string padded(*body);
    padded.append((4 - body->size() % 4) % 4, '=');

    std::unique_ptr<EVP_ENCODE_CTX, DecodeContextFree> ctx{EVP_ENCODE_CTX_new()};
    if (!ctx) {
        return std::nullopt;
    }
    EVP_DecodeInit(ctx.get());
    std::vector<std::uint8_t> out(padded.size() / 4 * 3 + 3);
    int written = 0;
    if (EVP_DecodeUpdate(ctx.get(), out.data(), &written,
                         reinterpret_cast<const unsigned char *>(padded.data()),
                         static_cast<int>(padded.size())) < 0) {
        return std::nullopt;
    }
    int tail = 0;
    if (EVP_DecodeFinal(ctx.get(), out.data() + written, &tail) < 0) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(written + tail));
    return out;
}

} // namespace quorvello::render
