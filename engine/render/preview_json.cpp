/*
 * Reads preview requests from JSON and writes responses to JSON with nlohmann::json. Only a string
 * "text" is required; each other member is read when it is present with the expected type and
 * otherwise keeps the PreviewRequest default. Image and math entries of the wrong shape are
 * dropped one by one instead of failing the request. The response mirrors PreviewResponse, with
 * "blocks" null when no blocks were rendered.
 */
#include "engine/render/preview_json.h"

namespace quorvello::render {
namespace {

using nlohmann::json;

// A non-object gives an empty map, and values that are not strings are skipped, so {"a.png": 5}
// also gives an empty map.
ImageMap images_from(const json &value) {
    ImageMap images;
    if (!value.is_object()) {
        return images;
    }
    for (const auto &[source, url] : value.items()) {
        if (url.is_string()) {
            images.emplace(source, url.get<std::string>());
        }
    }
    return images;
}

MathMap math_from(const json &value) {
    MathMap math;
    if (!value.is_object()) {
        return math;
    }
    for (const auto &[tex, equation] : value.items()) {
        // An entry without a string "svg" is dropped entirely; width and height stay 0 when
        // missing or not numbers.
        if (!equation.is_object() || !equation.contains("svg") || !equation["svg"].is_string()) {
            continue;
        }
        RenderedEquation rendered{equation["svg"].get<std::string>(), 0, 0};
        // is_number accepts integers too, so a width of 12 is read as 12.0.
        if (equation.contains("width") && equation["width"].is_number()) {
            rendered.width = equation["width"].get<double>();
        }
        if (equation.contains("height") && equation["height"].is_number()) {
            rendered.height = equation["height"].get<double>();
        }
        math.emplace(tex, std::move(rendered));
    }
    return math;
}

} // namespace

std::expected<PreviewRequest, Error> preview_request_from_json(const json &value) {
    // The only failure: a missing or non-string "text", such as {"text": 3}, refuses the whole
    // request.
    if (!value.is_object() || !value.contains("text") || !value["text"].is_string()) {
        return std::unexpected(Error{"The preview request is invalid."});
    }
    PreviewRequest request;
    request.text = value["text"].get<std::string>();
    // A revision of 1.5 is not an integer, so it is ignored and the revision stays 0.
    if (value.contains("revision") && value["revision"].is_number_integer()) {
        request.revision = value["revision"].get<std::int64_t>();
    }
    // A value such as "yes" is ignored and preview stays false.
    if (value.contains("preview") && value["preview"].is_boolean()) {
        request.preview = value["preview"].get<bool>();
    }
    if (value.contains("images")) {
        request.images = images_from(value["images"]);
    }
    if (value.contains("math")) {
        request.math = math_from(value["math"]);
    }
    return request;
}

json preview_response_to_json(const PreviewResponse &response) {
    json headings = json::array();
    for (const auto &heading : response.headings) {
        headings.push_back(
            {{"text", heading.text}, {"line", heading.line}, {"level", heading.level}});
    }
    // Null tells "not rendered" apart from an empty array, which is a render with no blocks.
    json blocks = nullptr;
    if (response.blocks) {
        blocks = json::array();
        for (const auto &block : *response.blocks) {
            blocks.push_back({{"line", block.line}, {"html", block.html}});
        }
    }
    return {{"revision", response.revision},
            {"headings", std::move(headings)},
            {"blocks", std::move(blocks)},
            {"characters", response.characters}};
}

} // namespace quorvello::render
