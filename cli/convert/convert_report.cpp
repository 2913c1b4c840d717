/*
 * Turns a run's planned outputs into the Converter's JSON report and formats the timestamps it
 * uses. report_json puts one object per item, built by item_json, under a header holding the
 * version, the creation time and the mapping sentence, and iso_time supplies that creation time as
 * well as each item's time.
 */
#include "cli/convert/convert_report.h"

#include <nlohmann/json.hpp>

#include <array>
#include <ctime>
#include <string>

namespace quorvello::convert {

namespace {

constexpr std::string_view kMapping =
    "Text/table conversion with simplified layout; review OCR results.";

nlohmann::ordered_json item_json(const ConvertedItem &item) {
    // The keys keep the activity list's order, so the file reads like the Converter's.
    nlohmann::ordered_json json;
    json["name"] = item.name;
    json["sourceIndex"] = item.source_index;
    json["format"] = item.format;
    json["status"] = item.status;
    json["time"] = item.time;
    json["message"] = item.message;
    // Optional fields are written only once set, so queued and failed items carry no path, bytes
    // or page count.
    if (item.path) {
        json["path"] = *item.path;
    }
    if (item.bytes) {
        json["bytes"] = *item.bytes;
    }
    if (item.page_count) {
        json["pageCount"] = *item.page_count;
    }
    return json;
}

} // namespace

std::string iso_time(std::chrono::system_clock::time_point time) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Whole seconds go to gmtime_r, and the leftover milliseconds become the fraction below.
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::array<char, 64> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &utc);
    // Adding 1000 and then dropping the first digit pads the milliseconds to three digits: 5 ms
    // gives "1005", then "005".
    const auto fraction = std::to_string(1000 + milliseconds % 1000).substr(1);
    return std::string(text.data(), length) + "." + fraction + "Z";
}

std::string report_json(const std::vector<ConvertedItem> &items, std::string_view created_at) {
    nlohmann::ordered_json report;
    report["version"] = 1;
    report["createdAt"] = created_at;
    report["mapping"] = kMapping;
    report["items"] = nlohmann::ordered_json::array();
    for (const ConvertedItem &item : items) {
        report["items"].push_back(item_json(item));
    }
    return report.dump(2);
}

} // namespace quorvello::convert
