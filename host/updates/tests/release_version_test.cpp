/*
 * Table-driven tests for version parsing and ordering, for release manifest parsing against the
 * linux-x86_64 platform, and for choosing the program path to restart. Each row carries its input
 * or name in the failure message, so a broken expectation reports which row failed.
 */
#include "host/updates/process_restart.h"
#include "host/updates/release_manifest.h"
#include "host/updates/release_version.h"

#include <gtest/gtest.h>

namespace quorvello::host::updates {
namespace {

struct VersionCase {
    const char *text;
    bool valid;
};

// The rows cover each rule of parse_release_version: leading zeros such as "01" and "00", the
// count of fields, the six-digit limit, empty fields, and any non-digit such as a prefix, suffix,
// space or sign.
TEST(ReleaseVersion, AcceptsOnlyThreeNumbersWithoutLeadingZerosUpToSixDigits) {
    const VersionCase cases[] = {
        {"0.5.0", true},    {"1.2.3", true},        {"999999.0.10", true}, {"10.20.30", true},
        {"01.2.3", false},  {"1.02.3", false},      {"1.2.03", false},     {"1.2", false},
        {"1.2.3.4", false}, {"1234567.0.0", false}, {"", false},           {"1..3", false},
        {".1.2", false},    {"1.2.", false},        {"v1.2.3", false},     {"1.2.3-beta", false},
        {" 1.2.3", false},  {"1.2.-3", false},      {"1.2.+3", false},     {"0.0.0", true},
        {"00.0.0", false},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(parse_release_version(row.text).has_value(), row.valid) << row.text;
    }
}

TEST(ReleaseVersion, ComparesNumberByNumber) {
    // The lambda dereferences the parse result unchecked, so every text passed to it must be a
    // valid version.
    const auto v = [](const char *text) { return *parse_release_version(text); };
    EXPECT_LT(v("0.5.0"), v("0.6.0"));
    // 0.9.0 sorts before 0.10.0 because fields compare as numbers rather than as text.
    EXPECT_LT(v("0.9.0"), v("0.10.0"));
    EXPECT_LT(v("0.6.0"), v("0.6.1"));
    EXPECT_LT(v("1.0.0"), v("10.0.0"));
    EXPECT_EQ(v("2.3.4"), v("2.3.4"));
    EXPECT_EQ(v("0.10.2").text(), "0.10.2");
    // running_version comes from the platform constants, so this expectation is tied to the
    // build's current version.
    EXPECT_EQ(running_version().text(), "0.5.0");
}

struct ManifestCase {
    const char *name;
    const char *json;
    const char *error; // nullptr: parses
};

// Every broken row must fail with exactly the sentence listed, which pins the user-visible error
// text; only the good row reaches the field checks.
TEST(ReleaseManifest, RefusesEveryBrokenManifest) {
    const ManifestCase cases[] = {
        {"good",
         R"({"version":"0.6.0","notes":"n","pub_date":"2026-12-01T00:00:00Z","platforms":)"
         R"({"linux-x86_64":{"url":"https://example.test/q.deb","signature":"sig"}}})",
         nullptr},
        {"not json", "this is not JSON", "The release manifest is not a JSON object."},
        {"array", "[]", "The release manifest is not a JSON object."},
        {"no version", R"({"platforms":{}})", "The release manifest names an invalid version."},
        {"leading zero", R"({"version":"01.2.3","platforms":{}})",
         "The release manifest names an invalid version."},
        {"two numbers", R"({"version":"1.2","platforms":{}})",
         "The release manifest names an invalid version."},
        {"seven digits", R"({"version":"1234567.0.0","platforms":{}})",
         "The release manifest names an invalid version."},
        {"number version", R"({"version":6,"platforms":{}})",
         "The release manifest names an invalid version."},
        {"other platform",
         R"({"version":"0.6.0","platforms":{"windows-x86_64":{"url":"https://a/b","signature":"s"}}})",
         "The release manifest has no entry for linux-x86_64."},
        {"http address",
         R"({"version":"0.6.0","platforms":{"linux-x86_64":{"url":"http://a/b.deb","signature":"s"}}})",
         "The release's download address is not HTTPS."},
        {"no signature",
         R"({"version":"0.6.0","platforms":{"linux-x86_64":{"url":"https://a/b.deb"}}})",
         "The release has no signature."},
    };
    for (const auto &row : cases) {
        // Each manifest is parsed for linux-x86_64, so an entry for any other platform counts as
        // missing.
        const auto parsed = parse_release_manifest(row.json, "linux-x86_64");
        if (row.error == nullptr) {
            ASSERT_TRUE(parsed.has_value()) << row.name;
            // The good row's version, notes and download address must come through unchanged.
            EXPECT_EQ(parsed->version.text(), "0.6.0");
            EXPECT_EQ(parsed->notes, "n");
            EXPECT_EQ(parsed->url, "https://example.test/q.deb");
        } else {
            ASSERT_FALSE(parsed.has_value()) << row.name;
            EXPECT_EQ(parsed.error(), row.error) << row.name;
        }
    }
}

TEST(ProcessRestart, RunsTheFileAtTheExecutablesPathEvenAfterAnUpdateReplacedIt) {
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/bin/quorvello", "/usr/bin/quorvello"},
        {"/usr/bin/quorvello (deleted)", "/usr/bin/quorvello"},
        {"/opt/q/quorvello", "/opt/q/quorvello"},
    };
    for (const auto &[link, program] : cases) {
        // A link target ending in " (deleted)", as Linux reports for a running executable whose
        // file was replaced, must map to the path without that suffix.
        EXPECT_EQ(program_to_restart(link), program) << link;
    }
}

} // namespace
} // namespace quorvello::host::updates
