/*
 * Tests how the publishing history in jobs.json is read, versioned, repaired, locked and written.
 * FaultyOps wraps the platform file steps to inject errors into write, sync and both renames, and
 * TmpfsMount gives a real small or read-only filesystem where mounting is permitted. Reads write
 * nothing except to repair an interrupted delivery. Versions 1 to 3 are backed up once before the
 * first rewrite to version 4. Damaged or oversized histories are refused and left as they are, and
 * a failed write leaves the previous file and no temporary files. list_history_summary must equal
 * the list answer without each submission's Markdown.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>

#include "publisher/store.h"
#include "publisher/tests/test_support.h"

namespace quorvello::publisher {
namespace {

using namespace testing;

// The refusal every operation gives on a history that is not valid JSON of the expected shape.
constexpr const char *kDamaged = "Publishing history is damaged; preserve it before recovery.";

/// File steps that fail on demand, otherwise behave like the system.
class FaultyOps : public platform::FileSteps {
public:
    // A non-zero error field replaces the system result with that error number; zero delegates to
    // FileSteps.
    int write_error = 0;
    int sync_error = 0;
    int rename_error = 0;
    // rename_replace returns rename_error for the first rename_failures calls and then delegates.
    // rename_calls counts every call and is mutable because the overrides are const.
    int rename_failures = 0;
    int no_replace_error = 0;
    mutable int rename_calls = 0;

    int write_all(int fd, std::string_view data) const override {
        return write_error != 0 ? write_error : FileSteps::write_all(fd, data);
    }
    int sync(int fd) const override { return sync_error != 0 ? sync_error : FileSteps::sync(fd); }
    int rename_replace(const std::filesystem::path &from,
                       const std::filesystem::path &to) const override {
        if (rename_calls++ < rename_failures) {
            return rename_error;
        }
        return FileSteps::rename_replace(from, to);
    }
    int rename_no_replace(const std::filesystem::path &from,
                          const std::filesystem::path &to) const override {
        return no_replace_error != 0 ? no_replace_error : FileSteps::rename_no_replace(from, to);
    }
};

// Like run, but with chosen file steps, network access allowed and the default remote services.
std::expected<json, PublishError> run_with(const std::filesystem::path &dir, const json &request,
                                           const platform::FileSteps &ops) {
    return handle_request(dir, request, NetworkAccess::Allowed, ops, default_remote_services());
}

json simple_submit(const std::string &id, const std::string &markdown = "Body text.") {
    return submit_request(id, json::array({target("x", "simulation")}), "Title", markdown);
}

// Temporary files are recognised by their ".tmp" name prefix.
bool has_temp_files(const std::filesystem::path &dir) {
    for (const auto &name : names_in(dir)) {
        if (name.starts_with(".tmp")) {
            return true;
        }
    }
    return false;
}

// Builds a history of the given version holding one job "job-1" whose single delivery has the
// given status, a remote id and a link.
std::string history_with_delivery(unsigned version, const std::string &status) {
    return R"({"version":)" + std::to_string(version) +
           R"(,"jobs":[{"created_at":5,"deliveries":[{"link":"https://l.example/1","message":"m",)"
           R"("remote_id":"r-1","status":")" +
           status +
           R"(","target":{"endpoint":"","mode":"simulation","platform":"x","thumbnail":"",)"
           R"("username":""}}],"submission":{"id":"job-1","markdown":"M","targets":[{"endpoint":"",)"
           R"("mode":"simulation","platform":"x","thumbnail":"","username":""}],"title":"T"}}]})";
}

TEST(PublisherStore, MissingHistoryIsEmptyAndNothingIsWritten) {
    TempFolder dir;
    EXPECT_EQ(run_ok(dir.path(), {{"op", "list"}}), json::array());
    // Listing with no history creates only the lock file; no jobs.json is written.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"publisher.lock"});
}

TEST(PublisherStore, MissingDataDirectoryGivesStorageUnavailable) {
    TempFolder dir;
    // A missing data folder is refused, not created.
    EXPECT_EQ(run_error(dir.path() / "missing", {{"op", "list"}}),
              "Publisher storage is unavailable.");
}

TEST(PublisherStore, HistoryThatIsNotAFileCannotBeRead) {
    TempFolder dir;
    // A directory and then a FIFO at the history path are both refused for list and submit. The
    // FIFO must be refused rather than waited on for a writer.
    std::filesystem::create_directory(dir.path() / "jobs.json");
    EXPECT_EQ(run_error(dir.path(), {{"op", "list"}}), "Could not read publishing history.");
    std::filesystem::remove(dir.path() / "jobs.json");
    ASSERT_EQ(::mkfifo((dir.path() / "jobs.json").c_str(), 0600), 0);
    EXPECT_EQ(run_error(dir.path(), {{"op", "list"}}), "Could not read publishing history.");
    EXPECT_EQ(run_error(dir.path(), simple_submit("a")), "Could not read publishing history.");
}

TEST(PublisherStore, ReadsUpToThirtyTwoMebibytes) {
    TempFolder dir;
    const std::string body = R"({"jobs":[],"version":4})";
    // Padding with spaces up to exactly kMaxHistoryBytes still parses; one byte more is refused,
    // so the limit is inclusive.
    write_bytes(dir.path() / "jobs.json", body + std::string(kMaxHistoryBytes - body.size(), ' '));
    EXPECT_EQ(run_ok(dir.path(), {{"op", "list"}}), json::array());
    write_bytes(dir.path() / "jobs.json",
                body + std::string(kMaxHistoryBytes + 1 - body.size(), ' '));
    EXPECT_EQ(run_error(dir.path(), {{"op", "list"}}), "Publishing history is too large.");
}

TEST(PublisherStore, VersionsOutsideOneToFourAreRefusedAndKept) {
    // Versions 5 and 0 are refused for reading and for submit, and the file keeps its exact bytes.
    for (const char *text : {R"({"version":5,"jobs":[]})", R"({"version":0,"jobs":[]})"}) {
        TempFolder dir;
        write_bytes(dir.path() / "jobs.json", text);
        EXPECT_EQ(run_error(dir.path(), {{"op", "list"}}),
                  "This publishing history version is not supported.");
        EXPECT_EQ(run_error(dir.path(), simple_submit("a")),
                  "This publishing history version is not supported.");
        EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), text);
    }
}

TEST(PublisherStore, OldVersionIsBackedUpOnceBeforeFirstRewrite) {
    for (unsigned version : {1u, 2u, 3u}) {
        TempFolder dir;
        const std::string old = "{ \"version\": " + std::to_string(version) + ", \"jobs\": [] }\n";
        write_bytes(dir.path() / "jobs.json", old);
        const auto backup = dir.path() / ("jobs.v" + std::to_string(version) + ".backup.json");
        // List alone writes no backup. The first submit copies the original bytes to
        // jobs.vN.backup.json and rewrites as version 4; the second submit leaves the backup as it
        // was and leaves no temporary files.
        run_ok(dir.path(), {{"op", "list"}});
        EXPECT_FALSE(std::filesystem::exists(backup)) << "reading alone must not back up";
        run_ok(dir.path(), simple_submit("first"));
        EXPECT_EQ(read_bytes(backup), old);
        const json written = json::parse(read_bytes(dir.path() / "jobs.json"));
        EXPECT_EQ(written["version"], 4);
        EXPECT_EQ(written["jobs"].size(), 1u);
        run_ok(dir.path(), simple_submit("second"));
        EXPECT_EQ(read_bytes(backup), old);
        EXPECT_FALSE(has_temp_files(dir.path()));
    }
}

TEST(PublisherStore, ExistingBackupIsNeverReplaced) {
    TempFolder dir;
    write_bytes(dir.path() / "jobs.json", R"({"version":3,"jobs":[]})");
    // A backup already present keeps its content even though it differs from the history being
    // migrated.
    write_bytes(dir.path() / "jobs.v3.backup.json", "earlier backup");
    run_ok(dir.path(), simple_submit("a"));
    EXPECT_EQ(read_bytes(dir.path() / "jobs.v3.backup.json"), "earlier backup");
}

TEST(PublisherStore, InterruptedDeliveryBecomesUnknownAndIsSaved) {
    TempFolder dir;
    // A delivery stored as sending becomes unknown on open, with an interruption message and its
    // remote id and link kept. The repair is saved even for a plain list.
    write_bytes(dir.path() / "jobs.json", history_with_delivery(4, "sending"));
    const json jobs = run_ok(dir.path(), {{"op", "list"}});
    const json &delivery = jobs[0]["deliveries"][0];
    EXPECT_EQ(delivery["status"], "unknown");
    EXPECT_EQ(delivery["message"],
              "Interrupted delivery. Check the platform before creating another draft.");
    EXPECT_EQ(delivery["remote_id"], "r-1");
    EXPECT_EQ(delivery["link"], "https://l.example/1");
    const json on_disk = json::parse(read_bytes(dir.path() / "jobs.json"));
    EXPECT_EQ(on_disk["jobs"], jobs);
}

TEST(PublisherStore, RepairOfOldVersionWritesItsBackup) {
    TempFolder dir;
    const std::string old = history_with_delivery(2, "sending");
    write_bytes(dir.path() / "jobs.json", old);
    // Repairing a version 2 history is a rewrite, so it writes the version backup first and saves
    // as version 4.
    run_ok(dir.path(), {{"op", "list"}});
    EXPECT_EQ(read_bytes(dir.path() / "jobs.v2.backup.json"), old);
    EXPECT_EQ(json::parse(read_bytes(dir.path() / "jobs.json"))["version"], 4);
}

TEST(PublisherStore, DamagedHistoryIsNeverOverwritten) {
    // Invalid JSON, jobs as an object, an empty file and a top-level array are each damage. Every
    // operation is refused, and the folder keeps only jobs.json and the lock, with no backup or
    // temporary file.
    const char *damaged[] = {"{not json", R"({"version":4,"jobs":{}})", "", "[]"};
    const json requests[] = {
        {{"op", "list"}},
        simple_submit("a"),
        {{"op", "cancel"}, {"id", "job-1"}},
        {{"op", "archive"}, {"id", "job-1"}},
        {{"op", "retry"}, {"id", "job-1"}},
        {{"op", "reviewed"}, {"id", "job-1"}},
        {{"op", "run_next"}, {"id", "job-1"}, {"network", system_network()}},
        {{"op", "poll"},
         {"id", "job-1"},
         {"index", 0},
         {"network", system_network()},
         {"confirmed", true}},
    };
    for (const char *text : damaged) {
        TempFolder dir;
        write_bytes(dir.path() / "jobs.json", text);
        for (const auto &request : requests) {
            EXPECT_EQ(run_error(dir.path(), request), kDamaged) << request["op"] << " on " << text;
        }
        EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), text);
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"jobs.json", "publisher.lock"}));
    }
}

TEST(PublisherStore, SecondHolderIsBusyInSameProcess) {
    TempFolder dir;
    run_ok(dir.path(), simple_submit("a"));
    const std::string before = read_bytes(dir.path() / "jobs.json");
    // The held store keeps the lock, so requests from this thread and from another thread are both
    // busy. The lock holds within one process, not only between processes.
    auto held = Store::open(dir.path());
    ASSERT_TRUE(held);
    EXPECT_EQ(run_error(dir.path(), {{"op", "list"}}), "Publisher is busy. Try again shortly.");
    std::string from_thread;
    std::thread other([&] { from_thread = run_error(dir.path(), simple_submit("b")); });
    other.join();
    EXPECT_EQ(from_thread, "Publisher is busy. Try again shortly.");
    auto error = run(dir.path(), {{"op", "cancel"}, {"id", "a"}});
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().code, ErrorCode::Busy);
    EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), before);
}

TEST(PublisherStore, LockIsReleasedAfterEachRequest) {
    TempFolder dir;
    {
        // The store is destroyed at the end of the block, releasing the lock for the next open.
        auto store = Store::open(dir.path());
        ASSERT_TRUE(store);
    }
    EXPECT_TRUE(Store::open(dir.path()));
    EXPECT_EQ(run_ok(dir.path(), {{"op", "list"}}), json::array());
}

TEST(PublisherStore, FailedWritesLeaveHistoryIntact) {
    struct Case {
        const char *name;
        int write_error;
        int sync_error;
        int rename_error;
        int rename_failures;
        const char *message;
        int rename_calls;
    };
    // rename_calls shows that write and sync failures stop before any rename. EACCES and EBUSY are
    // tried four times, while EXDEV fails after one call. Write and sync failures report "save",
    // rename failures "commit", all with ErrorCode::Storage.
    const Case cases[] = {
        {"disk full", ENOSPC, 0, 0, 0, "Could not save publishing history.", 0},
        {"flush fails", 0, EIO, 0, 0, "Could not save publishing history.", 0},
        {"rename refused four times", 0, 0, EACCES, 4, "Could not commit publishing history.", 4},
        {"rename busy four times", 0, 0, EBUSY, 4, "Could not commit publishing history.", 4},
        {"rename fails otherwise", 0, 0, EXDEV, 1, "Could not commit publishing history.", 1},
    };
    for (const auto &c : cases) {
        TempFolder dir;
        run_ok(dir.path(), simple_submit("kept"));
        const std::string before = read_bytes(dir.path() / "jobs.json");
        FaultyOps ops;
        ops.write_error = c.write_error;
        ops.sync_error = c.sync_error;
        ops.rename_error = c.rename_error;
        ops.rename_failures = c.rename_failures;
        auto result = run_with(dir.path(), simple_submit("new"), ops);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
        EXPECT_EQ(result.error().code, ErrorCode::Storage) << c.name;
        EXPECT_EQ(ops.rename_calls, c.rename_calls) << c.name;
        EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), before) << c.name;
        EXPECT_FALSE(has_temp_files(dir.path())) << c.name;
    }
}

TEST(PublisherStore, RenameSucceedsOnFourthAttempt) {
    TempFolder dir;
    FaultyOps ops;
    ops.rename_error = EBUSY;
    ops.rename_failures = 3;
    // Three busy renames and then success make four calls, and the new history is committed.
    ASSERT_TRUE(run_with(dir.path(), simple_submit("a"), ops));
    EXPECT_EQ(ops.rename_calls, 4);
    EXPECT_EQ(json::parse(read_bytes(dir.path() / "jobs.json"))["jobs"].size(), 1u);
}

TEST(PublisherStore, FailedBackupAbortsTheSave) {
    struct Case {
        int write_error;
        int no_replace_error;
        const char *message;
    };
    // A version 2 history is backed up before saving. ENOSPC while writing the backup gives "back
    // up"; EEXIST from the no-replace rename gives "preserve". Either way the history is unchanged
    // and neither backup nor temporary file remains.
    const Case cases[] = {
        {ENOSPC, 0, "Could not back up publishing history."},
        {0, EEXIST, "Could not preserve publishing history backup."},
    };
    for (const auto &c : cases) {
        TempFolder dir;
        const std::string old = R"({"version":2,"jobs":[]})";
        write_bytes(dir.path() / "jobs.json", old);
        FaultyOps ops;
        ops.write_error = c.write_error;
        ops.no_replace_error = c.no_replace_error;
        EXPECT_EQ(run_with(dir.path(), simple_submit("a"), ops).error().message, c.message);
        EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), old);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "jobs.v2.backup.json"));
        EXPECT_FALSE(has_temp_files(dir.path()));
    }
}

TEST(PublisherStore, FailedRepairSaveFailsTheOpen) {
    TempFolder dir;
    const std::string text = history_with_delivery(4, "sending");
    write_bytes(dir.path() / "jobs.json", text);
    FaultyOps ops;
    ops.write_error = ENOSPC;
    // A repair on open must be saved, so a write failure makes even list fail and the file keeps
    // its sending delivery.
    EXPECT_EQ(run_with(dir.path(), {{"op", "list"}}, ops).error().message,
              "Could not save publishing history.");
    EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), text);
}

TEST(PublisherStore, HistoryThatCouldNotBeReadAgainIsNeverWritten) {
    TempFolder dir;
    run_ok(dir.path(), simple_submit("first"));
    const std::string before = read_bytes(dir.path() / "jobs.json");
    auto store = Store::open(dir.path());
    ASSERT_TRUE(store);
    // Control characters are written as six-byte escapes: 22 such articles exceed 32 MiB.
    const std::string escaped_heavy(262144, '\x01');
    for (int i = 0; i < 22; ++i) {
        Job job;
        job.submission = {"big-" + std::to_string(i),
                          "T",
                          escaped_heavy,
                          {Target{Platform::X, Mode::Simulation, "", "", ""}}};
        store->database().jobs.push_back(std::move(job));
    }
    auto saved = store->save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, ErrorCode::Limit);
    EXPECT_EQ(saved.error().message, "Publishing history is full. Archive finished jobs first.");
    EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), before);
    EXPECT_FALSE(has_temp_files(dir.path()));
}

/// A small tmpfs mounted for one test; tests skip where mounting is not permitted.
class TmpfsMount {
public:
    // Mounting needs privileges. A failure only leaves m_mounted false, and the destructor lazily
    // detaches only a mount that succeeded.
    TmpfsMount(const std::filesystem::path &at, const std::string &options) : m_at(at) {
        std::filesystem::create_directories(at);
        m_mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TmpfsMount() {
        if (m_mounted) {
            ::umount2(m_at.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return m_mounted; }
    bool make_read_only() {
        // Remounts the same tmpfs read-only in place.
        return ::mount("tmpfs", m_at.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::filesystem::path m_at;
    bool m_mounted = false;
};

TEST(PublisherStore, FullDiskKeepsPreviousHistory) {
    TempFolder dir;
    const auto data = dir.path() / "small";
    TmpfsMount mount(data, "size=96k");
    if (!mount.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    }
    const std::string markdown(20000, 'm');
    std::size_t stored = 0;
    std::string message;
    // Submits of 20,000 Markdown characters each fill the 96k tmpfs. The loop stops at the first
    // failure, and the saved history holds exactly the jobs whose submits succeeded.
    for (int i = 0; i < 20 && message.empty(); ++i) {
        auto result = run(data, simple_submit("job-" + std::to_string(i), markdown));
        if (result) {
            ++stored;
        } else {
            message = result.error().message;
        }
    }
    EXPECT_EQ(message, "Could not save publishing history.");
    ASSERT_GT(stored, 0u);
    EXPECT_EQ(json::parse(read_bytes(data / "jobs.json"))["jobs"].size(), stored);
    EXPECT_FALSE(has_temp_files(data));
}

TEST(PublisherStore, ReadOnlyFolderChangesNothing) {
    TempFolder dir;
    const auto data = dir.path() / "ro";
    TmpfsMount mount(data, "size=1m");
    if (!mount.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    }
    run_ok(data, simple_submit("a"));
    const std::string before = read_bytes(data / "jobs.json");
    ASSERT_TRUE(mount.make_read_only());
    // Once the mount is read-only a submit fails with the storage-unavailable message rather than
    // a save error, and the history keeps its bytes.
    auto result = run(data, simple_submit("b"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ErrorCode::Storage);
    EXPECT_EQ(result.error().message, "Publisher storage is unavailable.");
    EXPECT_EQ(read_bytes(data / "jobs.json"), before);
}

/// The list answer with each submission's "markdown" removed, as the summary must give it.
json without_markdown(json jobs) {
    for (auto &job : jobs) {
        // Erases only the submission's "markdown" key; the same key elsewhere in the job is
        // untouched.
        job["submission"].erase("markdown");
    }
    return jobs;
}

TEST(PublisherStore, SummaryIsTheListWithoutMarkdownAndChangesNothing) {
    const struct {
        const char *name;
        std::string history;
    } cases[] = {
        {"current history", history_with_delivery(4, "accepted")},
        {"old version", history_with_delivery(2, "failed")},
        // "markdown" as a key elsewhere keeps its value: only the submission's is left out.
        {"markdown keys elsewhere",
         R"({"version":4,"markdown":"top","jobs":[{"created_at":5,"deliveries":[{"link":null,)"
         R"("markdown":"d","message":"markdown","remote_id":null,"status":"queued","target":{)"
         R"("endpoint":"","mode":"simulation","platform":"x","thumbnail":"","username":""}}],)"
         R"("submission":{"id":"job-1","markdown":"# Long\n\n\"quoted\" \u00e9","targets":[{)"
         R"("endpoint":"","mode":"simulation","platform":"x","thumbnail":"","username":""}],)"
         R"("title":"markdown"}}]})"},
        {"empty history", R"({"version":4,"jobs":[]})"},
    };
    for (const auto &item : cases) {
        TempFolder dir;
        write_bytes(dir.path() / "jobs.json", item.history);
        // The summary runs before list, and the file bytes must still equal the written history,
        // so the summary wrote nothing, not even for the old version.
        const auto summary = list_history_summary(dir.path());
        ASSERT_TRUE(summary) << item.name;
        EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), item.history) << item.name;
        EXPECT_EQ(*summary, without_markdown(run_ok(dir.path(), {{"op", "list"}}))) << item.name;
    }
}

TEST(PublisherStore, SummaryOfMissingHistoryIsEmptyAndWritesNothing) {
    TempFolder dir;
    // Like list, a missing history gives an empty array and leaves only the lock file.
    EXPECT_EQ(list_history_summary(dir.path()), json::array());
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"publisher.lock"}));
}

TEST(PublisherStore, SummaryRepairsAnInterruptedDeliveryKeepingTheMarkdown) {
    TempFolder dir;
    write_bytes(dir.path() / "jobs.json", history_with_delivery(4, "sending"));
    // The interrupted delivery is repaired and saved, and the saved file keeps the full Markdown
    // that the summary leaves out.
    const auto summary = list_history_summary(dir.path());
    ASSERT_TRUE(summary);
    EXPECT_EQ((*summary)[0]["deliveries"][0]["status"], "unknown");
    EXPECT_FALSE((*summary)[0]["submission"].contains("markdown"));
    const json on_disk = json::parse(read_bytes(dir.path() / "jobs.json"));
    EXPECT_EQ(on_disk["jobs"][0]["submission"]["markdown"], "M");
    EXPECT_EQ(on_disk["jobs"][0]["deliveries"][0]["status"], "unknown");
}

TEST(PublisherStore, SummaryReportsDamageLikeTheList) {
    // The last case stores Markdown as a number. The summary must still check its type, and each
    // damaged input gives the same message as list.
    const char *damaged[] = {
        "{not json",
        R"({"version":4,"jobs":{}})",
        R"({"version":9,"jobs":[]})",
        // Markdown that is not a string is damage, whether or not it is read.
        R"({"version":4,"jobs":[{"created_at":5,"deliveries":[],"submission":{"id":"j",)"
        R"("markdown":7,"targets":[],"title":"T"}}]})",
    };
    for (const char *text : damaged) {
        TempFolder dir;
        write_bytes(dir.path() / "jobs.json", text);
        const auto summary = list_history_summary(dir.path());
        ASSERT_FALSE(summary) << text;
        EXPECT_EQ(summary.error().message, run_error(dir.path(), {{"op", "list"}})) << text;
        EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), text);
    }
}

TEST(PublisherStore, StoreReadWithoutMarkdownRefusesToSave) {
    TempFolder dir;
    write_bytes(dir.path() / "jobs.json", history_with_delivery(4, "accepted"));
    // HistoryRead::WithoutMarkdown leaves each submission's markdown empty. Such a store refuses
    // to save, so a reduced read cannot overwrite the stored articles.
    auto store =
        Store::open(dir.path(), platform::system_file_steps(), HistoryRead::WithoutMarkdown);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->database().jobs[0].submission.markdown, "");
    const auto saved = store->save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Could not save publishing history.");
    EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), history_with_delivery(4, "accepted"));
}

} // namespace
} // namespace quorvello::publisher
