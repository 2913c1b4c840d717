#include "host/documents/utf8.h"

namespace quorvello::documents {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The result of decoding one sequence at a position: how many bytes it covers and whether
// they form a whole valid character. An invalid part is as long as its longest valid prefix
// (at least one byte), which is the usual "maximal subpart" rule for replacement.
struct Step {
    std::size_t length;
    bool valid;
    bool truncated;
};

Step decode_step(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        return {1, true, false};
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;  // overlong forms
        high = lead == 0xF4 ? 0x8F : 0xBF; // above U+10FFFF
    } else {
        return {1, false, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) {
            return {i, false, true};
        }
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (next < min || next > max) {
            return {i, false, false};
        }
    }
    return {length, true, false};
}

} // namespace

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const Step step = decode_step(bytes, at);
        if (!step.valid) {
            return Utf8Fault{at, step.truncated};
        }
        at += step.length;
    }
    return std::nullopt;
}

std::string utf8_fault_sentence(const Utf8Fault &fault) {
    return std::string("The file is not valid UTF-8: ") +
           (fault.truncated ? "incomplete" : "invalid") + " byte sequence at byte offset " +
           std::to_string(fault.offset) + ".";
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Step step = decode_step(bytes, at);
        if (step.valid) {
            text.append(bytes.substr(at, step.length));
        } else {
            text.append(kReplacement);
        }
        at += step.length;
    }
    return text;
}

} // namespace quorvello::documents
