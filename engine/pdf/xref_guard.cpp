#include "engine/pdf/xref_guard.h"

#include <string_view>

namespace quorvello::pdf {

namespace {

// A cursor over the file's bytes that reads PDF integers without ever overflowing.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    [[nodiscard]] bool at_end() const { return m_at >= m_text.size(); }
    [[nodiscard]] std::size_t position() const { return m_at; }
    void seek(std::size_t at) { m_at = at; }

    void skip_space() {
        while (!at_end() && is_space(m_text[m_at])) {
            ++m_at;
        }
    }

    // A run of digits as a number capped at `cap` + 1 (so any larger value reads as too large).
    bool integer(std::size_t cap, std::size_t &value) {
        const std::size_t start = m_at;
        value = 0;
        while (!at_end() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            value =
                value > cap ? cap + 1 : value * 10 + static_cast<std::size_t>(m_text[m_at] - '0');
            ++m_at;
        }
        return m_at > start;
    }

    static bool is_space(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "/Size N": N within the limit.
bool sizes_within(std::string_view text, std::size_t limit) {
    for (std::size_t at = text.find("/Size"); at != std::string_view::npos;
         at = text.find("/Size", at + 1)) {
        Scanner scanner(text);
        scanner.seek(at + 5);
        scanner.skip_space();
        std::size_t value = 0;
        if (scanner.integer(limit, value) && value > limit) {
            return false;
        }
    }
    return true;
}

// "/Index [a n b m …]": every a + n within the limit.
bool indexes_within(std::string_view text, std::size_t limit) {
    for (std::size_t at = text.find("/Index"); at != std::string_view::npos;
         at = text.find("/Index", at + 1)) {
        Scanner scanner(text);
        scanner.seek(at + 6);
        scanner.skip_space();
        if (scanner.at_end() || text[scanner.position()] != '[') {
            continue;
        }
        scanner.seek(scanner.position() + 1);
        for (;;) {
            std::size_t first = 0;
            std::size_t count = 0;
            scanner.skip_space();
            if (!scanner.integer(limit, first)) {
                break;
            }
            scanner.skip_space();
            if (!scanner.integer(limit, count)) {
                break;
            }
            if (first + count > limit) {
                return false;
            }
        }
    }
    return true;
}

// After each "xref" keyword, the subsection headers "first count" with their entries between.
bool subsections_within(std::string_view text, std::size_t limit) {
    for (std::size_t at = text.find("xref"); at != std::string_view::npos;
         at = text.find("xref", at + 1)) {
        if (at > 0 && text[at - 1] == 't') {
            continue; // "startxref"
        }
        Scanner scanner(text);
        scanner.seek(at + 4);
        for (;;) {
            std::size_t first = 0;
            std::size_t count = 0;
            scanner.skip_space();
            if (!scanner.integer(limit, first)) {
                break;
            }
            while (!scanner.at_end() &&
                   (text[scanner.position()] == ' ' || text[scanner.position()] == '\t')) {
                scanner.seek(scanner.position() + 1);
            }
            if (!scanner.integer(limit, count)) {
                break;
            }
            if (first + count > limit) {
                return false;
            }
            // Each entry is one line of 20 bytes; a short or broken table ends the walk.
            const std::size_t next = scanner.position() + count * 20;
            if (next > text.size()) {
                break;
            }
            scanner.seek(next);
        }
    }
    return true;
}

// Every "N G obj" header: N within the limit.
bool headers_within(std::string_view text, std::size_t limit) {
    for (std::size_t at = text.find("obj"); at != std::string_view::npos;
         at = text.find("obj", at + 1)) {
        if (at > 0 && text[at - 1] == 'd') {
            continue; // "endobj"
        }
        // Back over white space, the generation, white space, to the start of the number.
        std::size_t cursor = at;
        const auto back_space = [&] {
            std::size_t moved = 0;
            while (cursor > 0 && Scanner::is_space(text[cursor - 1])) {
                --cursor;
                ++moved;
            }
            return moved;
        };
        const auto back_digits = [&] {
            std::size_t moved = 0;
            while (cursor > 0 && is_digit(text[cursor - 1])) {
                --cursor;
                ++moved;
            }
            return moved;
        };
        back_space();
        if (back_digits() == 0 || back_space() == 0) {
            continue;
        }
        const std::size_t number_end = cursor;
        if (back_digits() == 0) {
            continue;
        }
        Scanner scanner(text.substr(cursor, number_end - cursor));
        std::size_t value = 0;
        if (scanner.integer(limit, value) && value > limit) {
            return false;
        }
    }
    return true;
}

} // namespace

std::size_t object_number_limit(std::size_t file_size) {
    return file_size + 4'096;
}

bool object_numbers_within(std::span<const std::uint8_t> bytes, std::size_t limit) {
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return sizes_within(text, limit) && indexes_within(text, limit) &&
           subsections_within(text, limit) && headers_within(text, limit);
}

} // namespace quorvello::pdf
