/*
 * Checks the JSON boundary of the preview. preview_request_from_json turns a parsed object into a
 * PreviewRequest or an error, and preview_response_to_json writes a PreviewResponse back out. The
 * last test chains parsing, render_preview and serialising to follow the fields along the whole
 * path.
 */
#include "engine/render/preview_json.h"

#include <gtest/gtest.h>

namespace quorvello::render {
namespace {

using nlohmann::json;

struct RequestCase {
    const char *name;
    const char *json_text;
    bool valid;
    std::int64_t revision;
    bool preview;
    std::size_t images;
    std::size_t equations;
};

void PrintTo(const RequestCase &row, std::ostream *out) {
    *out << row.name;
}

class ReadsPreviewRequests : public ::testing::TestWithParam<RequestCase> {};

// Every invalid request gives the same fixed message, so rows only mark validity. For valid ones
// only the map sizes are compared, not their contents.
TEST_P(ReadsPreviewRequests, Fields) {
    const auto &c = GetParam();
    const auto request = preview_request_from_json(json::parse(c.json_text));
    if (!c.valid) {
        ASSERT_FALSE(request.has_value());
        EXPECT_EQ(request.error().message, "The preview request is invalid.");
        return;
    }
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->revision, c.revision);
    EXPECT_EQ(request->preview, c.preview);
    EXPECT_EQ(request->images.size(), c.images);
    EXPECT_EQ(request->math.size(), c.equations);
}

// text is the one required field and must be a string. revision and preview default to 0 and
// false, and null maps count as empty. Entries of the wrong shape are dropped one by one: in
// bad_entries_ignored only image "b" survives, and neither math entry has an svg.
INSTANTIATE_TEST_SUITE_P(
    RenderCases, ReadsPreviewRequests,
    ::testing::Values(
        RequestCase{"full",
                    R"({"revision":3,"text":"x","preview":true,"images":{"a.png":"data:x"},
                        "math":{"x":{"svg":"<svg/>","width":2,"height":3}}})",
                    true, 3, true, 1, 1},
        RequestCase{"text_only", R"({"text":""})", true, 0, false, 0, 0},
        RequestCase{"null_maps", R"({"text":"","images":null,"math":null})", true, 0, false, 0, 0},
        RequestCase{"bad_entries_ignored",
                    R"({"text":"","images":{"a":1,"b":"ok"},"math":{"x":{"width":1},"y":"s"}})",
                    true, 0, false, 1, 0},
        RequestCase{"no_text", R"({"revision":1})", false, 0, false, 0, 0},
        RequestCase{"text_not_string", R"({"text":5})", false, 0, false, 0, 0},
        RequestCase{"not_object", R"(["text"])", false, 0, false, 0, 0}),
    [](const auto &row) { return std::string(row.param.name); });

// With blocks unset, the key is still written, as null. Once set, each block becomes an object
// holding line and html.
TEST(RenderPreviewJson, WritesTheResponseShape) {
    PreviewResponse response;
    response.revision = 4;
    response.headings = {{"Intro", 1, 1}};
    response.characters = 12;
    EXPECT_EQ(preview_response_to_json(response),
              json::parse(R"({"revision":4,"headings":[{"text":"Intro","line":1,"level":1}],
                              "blocks":null,"characters":12})"));
    response.blocks = std::vector<PreviewBlock>{{2, "<p>x</p>\n"}};
    EXPECT_EQ(preview_response_to_json(response)["blocks"],
              json::parse(R"([{"line":2,"html":"<p>x</p>\n"}])"));
}

TEST(RenderPreviewJson, EndToEndThroughRenderPreview) {
    const auto request = preview_request_from_json(
        json::parse(R"({"revision":9,"text":"# T\n\nBody $q$\n","preview":true,
                        "math":{"q":{"svg":"<svg>q</svg>","width":1,"height":1}}})"));
    ASSERT_TRUE(request.has_value());
    const json answer = preview_response_to_json(render_preview(*request));
    EXPECT_EQ(answer["revision"], 9);
    EXPECT_EQ(answer["characters"], 14);
    ASSERT_EQ(answer["blocks"].size(), 2U);
    EXPECT_EQ(answer["blocks"][1]["line"], 2);
    EXPECT_EQ(answer["blocks"][1]["html"], "<p data-source-line=\"1\">Body <svg>q</svg></p>\n");
}

} // namespace
} // namespace quorvello::render
