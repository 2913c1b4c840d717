/*
 * Checks the publisher's data model and capability table through their public functions.
 * Enumeration names must parse and print back unchanged, jobs and databases must survive encoding
 * to JSON and decoding again, and decoding must refuse JSON of the wrong shape. The capabilities
 * document and the mode table must report the same per-platform support. The tests share no state.
 * Several of them compare dumped strings, so they fix the key order and the compact layout as well
 * as the content.
 */
#include <gtest/gtest.h>

#include "publisher/capabilities.h"
#include "publisher/model.h"

namespace quorvello::publisher {
namespace {

using nlohmann::json;

TEST(PublisherModel, EnumerationNamesRoundTripInDeclarationOrder) {
    // Index i pairs each name with kAllPlatforms[i], so this list must follow the declaration
    // order of Platform; reordering the enumeration fails here even if every name is still
    // correct.
    const std::vector<std::string> platforms = {
        "wordpress", "wechat", "zhihu", "webhook",  "ghost",     "devto",  "hashnode",
        "linkedin",  "medium", "x",     "facebook", "instagram", "youtube"};
    for (std::size_t i = 0; i < platforms.size(); ++i) {
        EXPECT_EQ(platform_name(kAllPlatforms[i]), platforms[i]);
        EXPECT_EQ(parse_platform(platforms[i]), kAllPlatforms[i]);
    }
    // ASSERT comes before the dereference because a failed parse returns an empty value;
    // dereferencing it would be undefined behaviour.
    for (auto name : {"publish", "simulation", "draft", "assisted", "webhook"}) {
        ASSERT_TRUE(parse_mode(name));
        EXPECT_EQ(mode_name(*parse_mode(name)), name);
    }
    for (auto name : {"queued", "sending", "simulated", "draft_created", "accepted", "published",
                      "needs_review", "reviewed", "failed", "unknown", "cancelled"}) {
        ASSERT_TRUE(parse_status(name));
        EXPECT_EQ(status_name(*parse_status(name)), name);
    }
    // Parsing is exact and case sensitive: "WordPress", an empty mode and an unknown status each
    // give an empty result, never a default value.
    EXPECT_FALSE(parse_platform("WordPress"));
    EXPECT_FALSE(parse_mode(""));
    EXPECT_FALSE(parse_status("done"));
}

TEST(PublisherModel, JobIsWrittenCompactlyWithSortedKeysAndNullsForEmptyIds) {
    Job job;
    job.submission = {"a-1", "T", "M", {Target{Platform::X, Mode::Assisted, "", "", ""}}};
    job.created_at = 7;
    job.deliveries.push_back(Delivery{job.submission.targets[0], Status::Queued,
                                      "Ready for review.", std::nullopt,
                                      std::string("https://x.com/compose/post")});
    // The expected text shows that keys are sorted at every level and written without spaces. An
    // absent remote_id is written as null while a present link is a string, and the target appears
    // in full both inside the delivery and in the submission.
    EXPECT_EQ(to_json(job).dump(),
              R"({"created_at":7,"deliveries":[{"link":"https://x.com/compose/post","message":)"
              R"("Ready for review.","remote_id":null,"status":"queued","target":{"endpoint":"",)"
              R"("mode":"assisted","platform":"x","thumbnail":"","username":""}}],"submission":)"
              R"({"id":"a-1","markdown":"M","targets":[{"endpoint":"","mode":"assisted",)"
              R"("platform":"x","thumbnail":"","username":""}],"title":"T"}})");
}

TEST(PublisherModel, AnEmptyRemoteIdOrLinkIsWrittenAndReadAsNull) {
    const Target target{Platform::WeChat, Mode::Draft, "", "", "thumb"};
    struct Case {
        const char *name;
        std::optional<std::string> remote_id;
        std::optional<std::string> link;
        json written_remote_id;
        json written_link;
    };
    // An empty string is written exactly like an absent value. For example, "an id, empty link"
    // writes remote_id "M1" and link null, so readers never see "" for these fields.
    const Case cases[] = {
        {"both empty", std::string(), std::string(), nullptr, nullptr},
        {"empty id, a link", std::string(), std::string("https://l"), nullptr, "https://l"},
        {"an id, empty link", std::string("M1"), std::string(), "M1", nullptr},
        {"both absent", std::nullopt, std::nullopt, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const Delivery delivery{target, Status::DraftCreated, "m", c.remote_id, c.link};
        const json written = to_json(delivery);
        EXPECT_EQ(written["remote_id"], c.written_remote_id) << c.name;
        EXPECT_EQ(written["link"], c.written_link) << c.name;
    }

    // A history that holds "" (written by hand or by an older build) reads back as none.
    Job job;
    job.submission = {"id", "T", "M", {target}};
    job.deliveries.push_back(
        Delivery{target, Status::DraftCreated, "m", std::nullopt, std::nullopt});
    Database database;
    database.version = 1;
    database.jobs.push_back(job);
    json stored = to_json(database);
    // to_json never writes "" for these fields, so the stored JSON is edited after encoding to
    // imitate such a history before it is decoded.
    stored["jobs"][0]["deliveries"][0]["remote_id"] = "";
    stored["jobs"][0]["deliveries"][0]["link"] = "";
    const auto decoded = database_from_json(std::move(stored));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->jobs.at(0).deliveries.at(0).remote_id, std::nullopt);
    EXPECT_EQ(decoded->jobs.at(0).deliveries.at(0).link, std::nullopt);
}

TEST(PublisherModel, DatabaseRoundTripsThroughJson) {
    Database database;
    database.version = 4;
    Job job;
    job.submission = {"id",
                      "Title",
                      "# Body",
                      {Target{Platform::Webhook, Mode::Webhook, "https://h.example/x", "", ""}}};
    job.created_at = 1700000000;
    job.deliveries.push_back(Delivery{job.submission.targets[0], Status::Accepted, "m",
                                      std::string("r-1"), std::nullopt});
    database.jobs.push_back(job);
    // The value goes through dump and parse, so the decoder reads what text storage would give
    // back, not the in-memory json built by to_json.
    auto decoded = database_from_json(json::parse(to_json(database).dump()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->version, 4u);
    ASSERT_EQ(decoded->jobs.size(), 1u);
    // Whole-job equality covers the submission, created_at and every delivery field, including the
    // nullopt link.
    EXPECT_EQ(decoded->jobs[0], job);
}

TEST(PublisherModel, TargetDecodingRequiresPlatformAndModeOnly) {
    struct Case {
        const char *text;
        bool ok;
    };
    // Only platform and mode are required, and unknown keys such as "extra" are ignored. An
    // optional field that is present with the wrong type rejects the whole target, whether it is a
    // number or null, and so does an array.
    const Case cases[] = {
        {R"({"platform":"x","mode":"assisted"})", true},
        {R"({"platform":"x","mode":"assisted","endpoint":"e","extra":1})", true},
        {R"({"platform":"x"})", false},
        {R"({"mode":"assisted"})", false},
        {R"({"platform":"X","mode":"assisted"})", false},
        {R"({"platform":"x","mode":"later"})", false},
        {R"({"platform":"x","mode":"assisted","endpoint":5})", false},
        {R"({"platform":"x","mode":"assisted","username":null})", false},
        {R"(["x","assisted"])", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(target_from_json(json::parse(c.text)).has_value(), c.ok) << c.text;
    }
    auto decoded = target_from_json(json::parse(R"({"platform":"ghost","mode":"draft"})"));
    ASSERT_TRUE(decoded);
    // Missing optional strings decode as empty strings rather than failing.
    EXPECT_EQ(decoded->endpoint, "");
    EXPECT_EQ(decoded->username, "");
    EXPECT_EQ(decoded->thumbnail, "");
}

TEST(PublisherModel, DatabaseDecodingRejectsWrongShapes) {
    // Cases in order: an array at the top level, no version, no jobs, versions -1 and 256 (both
    // outside the accepted range), a version given as a string, a job without a submission, a
    // negative created_at, and an unknown status "lost".
    const char *damaged[] = {
        R"([])",
        R"({"jobs":[]})",
        R"({"version":4})",
        R"({"version":-1,"jobs":[]})",
        R"({"version":256,"jobs":[]})",
        R"({"version":"4","jobs":[]})",
        R"({"version":4,"jobs":[{"created_at":1,"deliveries":[]}]})",
        R"({"version":4,"jobs":[{"created_at":-1,"deliveries":[],"submission":{"id":"a","title":"t","markdown":"m","targets":[]}}]})",
        R"({"version":4,"jobs":[{"created_at":1,"deliveries":[{"target":{"platform":"x","mode":"assisted"},"status":"lost","message":""}],"submission":{"id":"a","title":"t","markdown":"m","targets":[]}}]})",
    };
    for (const char *text : damaged) {
        EXPECT_FALSE(database_from_json(json::parse(text))) << text;
    }
    // A delivery may leave out remote_id and link altogether; it still decodes, and remote_id is
    // left empty.
    auto lenient = database_from_json(json::parse(
        R"({"version":4,"jobs":[{"created_at":1,"deliveries":[{"target":{"platform":"x","mode":"assisted"},"status":"queued","message":"m"}],"submission":{"id":"a","title":"t","markdown":"m","targets":[]}}]})"));
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->jobs[0].deliveries[0].remote_id);
}

TEST(PublisherCapabilities, DocumentListsOperationsPlatformsAndAdapters) {
    const json document = capabilities_document();
    // These limits and counts are fixed values, so any change to the published document must be
    // made here as well.
    EXPECT_EQ(document["version"], 6);
    EXPECT_EQ(document["max_targets"], 32);
    EXPECT_EQ(document["max_jobs"], 100);
    EXPECT_EQ(document["max_markdown_bytes"], 262144);
    EXPECT_EQ(document["modes"],
              json::parse(R"(["simulation","draft","publish","assisted","webhook"])"));
    const auto &operations = document["operation_policy"]["operations"];
    EXPECT_EQ(document["operation_policy"]["version"], 1);
    ASSERT_EQ(operations.size(), 11u);
    EXPECT_EQ(operations[0], json::parse(R"({"allowed":true,"op":"capabilities"})"));
    EXPECT_EQ(operations[10]["op"], "network_check");
    ASSERT_EQ(document["adapters"].size(), 13u);
    // Comparing the dump fixes both the field set and its sorted key order for the first adapter.
    // WordPress offers draft but not publish, which matches mode_supported below.
    EXPECT_EQ(document["adapters"][0].dump(),
              R"({"content_formats":["markdown","html"],"draft":true,"modes":["simulation",)"
              R"("draft","assisted"],"platform":"wordpress","publish":false,"query_result":false,)"
              R"("upload_assets":false})");
    // Adapter 3 is the Webhook, whose only modes are simulation and webhook and which alone here
    // is shown to report query_result true.
    EXPECT_EQ(document["adapters"][3]["modes"], json::parse(R"(["simulation","webhook"])"));
    EXPECT_EQ(document["adapters"][3]["query_result"], true);
    EXPECT_EQ(document["adapters"][4]["modes"],
              json::parse(R"(["simulation","draft","publish","assisted"])"));
    EXPECT_EQ(document["adapters"][12]["modes"], json::parse(R"(["simulation","assisted"])"));
    EXPECT_EQ(document["adapters"][12]["draft"], false);
    // Each adapter sits at the same index as its platform in "platforms", so clients can pair the
    // two lists by position.
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(document["adapters"][i]["platform"], document["platforms"][i]);
    }
}

TEST(PublisherCapabilities, ModeTableDecidesSupport) {
    // The cases follow the adapter modes above, for example Ghost supports publish and Webhook
    // rejects assisted.
    EXPECT_TRUE(mode_supported(Platform::WordPress, Mode::Draft));
    EXPECT_FALSE(mode_supported(Platform::WordPress, Mode::Publish));
    EXPECT_TRUE(mode_supported(Platform::Ghost, Mode::Publish));
    EXPECT_FALSE(mode_supported(Platform::Webhook, Mode::Assisted));
    EXPECT_TRUE(mode_supported(Platform::Webhook, Mode::Webhook));
    EXPECT_FALSE(mode_supported(Platform::Medium, Mode::Draft));
    EXPECT_TRUE(mode_supported(Platform::YouTube, Mode::Assisted));
}

} // namespace
} // namespace quorvello::publisher
