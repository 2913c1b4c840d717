#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::convert {

/// One planned output of a run and how it ended, with the fields of the Converter's activity
/// list.
struct ConvertedItem {
    /// The source's file name.
    std::string name;
    /// Position of the source on the command line.
    std::size_t source_index = 0;
    std::string format;
    /// "Queued" until processed, then "Completed" or "Failed".
    std::string status = "Queued";
    /// ISO 8601 time when its processing began (or when it was planned).
    std::string time;
    /// The result note or the failure's sentence.
    std::string message;
    /// Completed only.
    std::optional<std::string> path = std::nullopt;
    std::optional<std::size_t> bytes = std::nullopt;
    std::optional<int> page_count = std::nullopt;
};

/// `time` as UTC ISO 8601 with milliseconds, "2026-12-15T08:00:00.000Z".
[[nodiscard]] std::string iso_time(std::chrono::system_clock::time_point time);

/// The report the Converter's "Save report" writes, for these items: JSON with two-space
/// indentation holding `version` 1, `createdAt`, the `mapping` sentence and every item with
/// its fields in the activity list's order (absent fields left out).
[[nodiscard]] std::string report_json(const std::vector<ConvertedItem> &items,
                                      std::string_view created_at);

} // namespace quorvello::convert
