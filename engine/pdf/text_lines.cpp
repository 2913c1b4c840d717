/*
 * Groups positioned text boxes into lines and builds each line's text. form_lines drops non-finite
 * boxes and sorts the rest by y then x. It joins each box to the earliest-made line whose baseline
 * is close enough, keeping a multimap from baseline to line index that is refreshed whenever a
 * line's union grows. It then has line_text order and join each line's boxes, and returns the
 * lines sorted by y. join_items separately moves list numbers in front of the box they number,
 * using a linked list of indices so moves keep every other position valid.
 */
#include "engine/pdf/text_lines.h"

#include "engine/text/utf8.h"
#include "engine/text/white_space.h"

#include <algorithm>
#include <list>
#include <map>
#include <numeric>

namespace quorvello::pdf {

namespace {

// The baseline sits 0.82 of the height below the top: a box at y 100, height 10 has baseline
// 108.2.
constexpr double kBaselineShare = 0.82;
constexpr double kBaselineTolerance = 0.28;
// kSpaceGap is a share of font size; kListLookBack counts boxes and kListReach is in page units.
constexpr double kSpaceGap = 0.17;
constexpr std::size_t kListLookBack = 512;
constexpr double kListReach = 80;

double baseline_of(const Box &box) {
    return box.y + kBaselineShare * box.height;
}

bool is_space(char32_t code) {
    return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == '\f' ||
           code == '\v' || code == 0xA0 || code == 0x3000;
}

// Sorts the caller's boxes in place (stably, so boxes at equal x keep their order), which is why
// form_lines ends with line.boxes in reading order. Example: sizes 12 and 10 give a threshold of
// 1.7, so a gap of 2 inserts a space and a gap of 1 does not.
std::string line_text(std::vector<TextBox> &boxes) {
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const TextBox &a, const TextBox &b) { return a.x < b.x; });
    std::string text;
    const TextBox *previous = nullptr;
    for (const TextBox &box : boxes) {
        if (previous != nullptr && !text.empty() && !box.text.empty()) {
            const double gap = box.x - previous->right();
            const char32_t before = last_code_point(text);
            const char32_t after = first_code_point(box.text);
            if (gap > kSpaceGap * std::min(box.size, previous->size) && !is_space(before) &&
                !is_space(after) && !(is_han_or_kana(before) && is_han_or_kana(after))) {
                text += ' ';
            }
        }
        text += box.text;
        previous = &box;
    }
    // Trimming removes white space a box carried at either end of the line.
    return std::string(text::trim_ascii_space(text));
}

// Needs at least one digit before the final '.' or ')': "12." and "3)" pass, while ".", "a." and
// "12" fail.
bool is_list_number(std::string_view text) {
    text = text::trim_ascii_space(text);
    if (text.size() < 2 || (text.back() != '.' && text.back() != ')')) {
        return false;
    }
    text.remove_suffix(1);
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool is_han_or_kana(char32_t code) {
    return (code >= 0x3040 && code <= 0x30FF) || (code >= 0x31F0 && code <= 0x31FF) ||
           (code >= 0x3400 && code <= 0x4DBF) || (code >= 0x4E00 && code <= 0x9FFF) ||
           (code >= 0xF900 && code <= 0xFAFF) || (code >= 0xFF66 && code <= 0xFF9F) ||
           (code >= 0x20000 && code <= 0x3134F) || code == 0x3005 || code == 0x3007;
}

char32_t first_code_point(std::string_view text) {
    return text.empty() ? 0 : text::decode_utf8(text, 0).code;
}

char32_t last_code_point(std::string_view text) {
    return text.empty() ? 0 : text::decode_utf8_before(text, text.size()).code;
}

std::vector<TextLine> form_lines(std::span<const TextBox> boxes) {
    std::vector<const TextBox *> order;
    order.reserve(boxes.size());
    for (const TextBox &box : boxes) {
        // A box with a non-finite coordinate or size would poison the sort and the baseline index,
        // so it is dropped.
        if (box.finite() && std::isfinite(box.size)) {
            order.push_back(&box);
        }
    }
    // Sorting top-down gives lines created earlier lower indices, which the "earliest match wins"
    // choice below relies on.
    std::stable_sort(order.begin(), order.end(), [](const TextBox *a, const TextBox *b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    std::vector<TextLine> lines;
    // Lines by their current baseline; a line is moved when its box grows.
    std::multimap<double, std::size_t> by_baseline;
    // entries[i] is line i's node in by_baseline, kept so the stale baseline can be erased when
    // the line's union changes.
    std::vector<std::multimap<double, std::size_t>::iterator> entries;
    for (const TextBox *box : order) {
        const double baseline = baseline_of(*box);
        // Every line that can match has its baseline within 0.28 × the box's own size.
        const double reach = kBaselineTolerance * std::max(box->size, 0.0);
        std::size_t chosen = lines.size();
        for (auto it = by_baseline.lower_bound(baseline - reach);
             it != by_baseline.end() && it->first <= baseline + reach; ++it) {
            const TextLine &line = lines[it->second];
            const double tolerance = kBaselineTolerance * std::min(box->size, line.size);
            // Example: a size 10 box with baseline 108.2 against a size 12 line at 110 has
            // tolerance 2.8 and distance 1.8, so it joins. Among several matches the lowest index
            // is kept.
            if (std::abs(it->first - baseline) <= tolerance && it->second < chosen) {
                chosen = it->second;
            }
        }
        if (chosen == lines.size()) {
            TextLine line;
            static_cast<Box &>(line) = *box;
            line.size = box->size;
            line.boxes.push_back(*box);
            lines.push_back(std::move(line));
            // chosen equals the new line's index here, since it was lines.size() before the push.
            entries.push_back(by_baseline.emplace(baseline_of(lines.back()), chosen));
        } else {
            TextLine &line = lines[chosen];
            static_cast<Box &>(line) = united(line, *box);
            line.size = std::max(line.size, box->size);
            line.boxes.push_back(*box);
            // The united box can move the baseline, so the entry is reinserted rather than left
            // under its old key.
            by_baseline.erase(entries[chosen]);
            entries[chosen] = by_baseline.emplace(baseline_of(line), chosen);
        }
    }
    for (TextLine &line : lines) {
        line.text = line_text(line.boxes);
    }
    // Lines are ordered by the top of their union, stably, so lines with equal tops keep creation
    // order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TextLine &a, const TextLine &b) { return a.y < b.y; });
    return lines;
}

std::string join_items(std::span<const TextBox> boxes) {
    // where[i] stays valid while other nodes are erased or inserted, so any index can be moved in
    // constant time.
    std::list<std::size_t> order;
    std::vector<std::list<std::size_t>::iterator> where;
    where.reserve(boxes.size());
    for (std::size_t index = 0; index < boxes.size(); ++index) {
        where.push_back(order.insert(order.end(), index));
    }
    for (std::size_t index = 0; index < boxes.size(); ++index) {
        const TextBox &number = boxes[index];
        if (!is_list_number(number.text)) {
            continue;
        }
        const auto here = where[index];
        // The look-back window: at most 512 boxes before the number, searched from the earliest.
        auto start = here;
        // Walks back at most 512 nodes in the current order, not in the original indices.
        for (std::size_t step = 0; step < kListLookBack && start != order.begin(); ++step) {
            --start;
        }
        const double tolerance = std::max(2.0, 0.3 * number.height);
        // Searching from the earliest box means the first qualifying target in reading order wins.
        for (auto it = start; it != here; ++it) {
            const TextBox &target = boxes[*it];
            // Example: "3." at x 50, right edge 60, height 10 gives tolerance 3, so the target
            // needs x between 59 and 130 and a top within 3 of the number's.
            if (target.x > number.right() - 1 && target.x < number.x + kListReach &&
                std::abs(target.y - number.y) <= tolerance) {
                // Only the number's own node is erased; it goes back in just before the target.
                order.erase(here);
                where[index] = order.insert(it, index);
                break;
            }
        }
    }
    // Boxes are joined with no separator at all.
    std::string text;
    for (const std::size_t index : order) {
        text += boxes[index].text;
    }
    return text;
}

} // namespace quorvello::pdf
