#pragma once

// The realistic document the export benches share: a title, then sections of an h2 heading with
// emphasis, a paragraph with strong and plain emphasis, a code span, a titled link, accented and
// CJK words, a nested bullet list, an ordered list with a mail link, a four-column aligned table,
// a fenced Python block and a block quote; cut on a line end at `bytes` (1 MiB by default).

#include <cstddef>
#include <string>

namespace quorvello::bench {

/// One section of a report-like document; `n` varies the words so no two sections are equal.
inline std::string realistic_section(int n) {
    const std::string k = std::to_string(n);
    std::string s;
    s += "## " + k + ". Findings for *region " + k + "*\n\n";
    s += "The quarterly figures for region " + k +
         " show a **steady increase** in adoption, while the *support load* stayed flat. See "
         "`report-" +
         k + ".csv` for the raw numbers and [the method](https://example.org/method/" + k +
         "#notes \"Method notes\") for how they were gathered; caf\xC3\xA9 owners and "
         "\xE6\x95\xB0\xE6\x8D\xAE teams were asked the same questions.\n";
    s += "Response rates rose from 41 % to 57 %, and the median reply arrived within _two_ "
         "days; outliers are listed in the appendix & discussed in section " +
         k + ".\n\n";
    s += "- Collect the data from every site\n- Remove duplicate rows\n  - keep the newest "
         "entry\n  - log the dropped ones to `dupes.log`\n- Publish the **summary**\n\n";
    s += "1. Draft\n2. Review by [the board](mailto:board@example.org)\n3. Release\n\n";
    s += "| Metric | Q1 | Q2 | Change |\n|:--|--:|--:|:-:|\n| users | " + std::to_string(n * 17) +
         " | " + std::to_string(n * 19) + " | +" + std::to_string(n * 2) + " |\n| tickets | " +
         std::to_string(n * 3) + " | " + std::to_string(n * 3 + 1) +
         " | +1 |\n| *uptime* | 99.9 | 99.8 | `-0.1` |\n\n";
    s += "```python\ndef rate(rows):\n    return sum(r.ok for r in rows) / max(len(rows), 1)\n"
         "```\n\n";
    s += "> Note: numbers for region " + k + " are *provisional* until the audit closes.\n\n";
    return s;
}

inline std::string realistic_document(std::size_t bytes = 1'048'576) {
    std::string text =
        "# Annual report\n\nThis document collects the findings of every region.\n\n";
    for (int n = 1; text.size() < bytes; ++n) {
        text += realistic_section(n);
    }
    text.resize(bytes);
    // End on a whole line so the cut leaves no broken character or construct.
    text.resize(text.rfind('\n') + 1);
    return text;
}

} // namespace quorvello::bench
