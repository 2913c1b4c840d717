/*
 * Runs real recognition through the separately built worker process and checks its text, progress,
 * cancellation, crash, time-limit and language failures. Pictures are drawn with known text,
 * encoded as files, run through prepare_image and sent to the worker. The prepared bytes are also
 * written to a temporary file and read by the tesseract command, and both outputs go through
 * finish_recognized_text before they are compared. Process tests count this process's unreaped
 * children under /proc to show that no worker is left behind.
 */
#include "engine/import/dispatch.h"
#include "engine/import/image_import.h"
#include "engine/jobs/time_limits.h"
#include "engine/ocr/exif_orientation.h"
#include "engine/ocr/prepared_image.h"
#include "engine/ocr/text_recognition.h"
#include "host/ocr/tests/drawn_text.h"
#include "host/ocr/worker_recognizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace quorvello::host::ocr {
namespace {

using namespace std::chrono_literals;
using testing::Background;

// Mixes a semicolon, a colon and digits with the words, so the error rate also covers characters
// that are not letters.
constexpr const char *kEnglish =
    "Every morning the small harbour town wakes before the sun. Fishing boats return with "
    "their catch, and the market opens at six. Visitors often ask why the lighthouse is painted "
    "red; the answer is simple: it was the only paint left after the storm of 1987.";
// Simplified Chinese with Latin words embedded, read with eng+chi_sim.
constexpr const char *kChinese = "我们今天在北京召开项目会议，讨论 Quorvello 的发布计划。"
                                 "会议决定下个月在上海进行 Beta 测试，并邀请更多用户参与。";

// Settings that start the worker named by the build-time macro instead of the one beside the test
// binary.
WorkerSettings worker() {
    WorkerSettings settings;
    settings.executable = QUORVELLO_OCR_WORKER;
    return settings;
}

/// The worker processes this test process has started and not yet reaped.
std::size_t child_processes() {
    std::size_t count = 0;
    const std::string parent = std::to_string(::getpid());
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries that vanished or are not processes have no readable stat line and are skipped.
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid ...: the name may hold spaces, so read after the last ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        // Skips the ')' and the space after it, so the state field comes first.
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        std::string ppid;
        rest >> state >> ppid;
        // A killed but unreaped child still has a stat entry with this parent, so a count of zero
        // also means every worker was waited for.
        count += ppid == parent ? 1 : 0;
    }
    return count;
}

// Keeps the prepared PNG beside the result, so expect_matches can hand the very same bytes to the
// tesseract command.
struct Recognition {
    std::expected<std::string, jobs::Error> text;
    std::vector<std::string> progress;
    std::vector<std::uint8_t> prepared;
};

Recognition recognize_file(const std::vector<std::uint8_t> &file, const std::string &language,
                           const WorkerSettings &settings = worker()) {
    Recognition out;
    // A preparation failure is reported in text with no progress and no prepared bytes, and no
    // worker is started.
    auto prepared = quorvello::ocr::prepare_image(file);
    if (!prepared) {
        out.text = std::unexpected(prepared.error());
        return out;
    }
    out.prepared = std::move(*prepared);
    quorvello::ocr::RecognitionRequest request;
    request.png = out.prepared;
    request.language = language;
    // Each progress sentence is collected in order, so expect_matches can check its format.
    request.progress = [&out](const std::string &sentence) { out.progress.push_back(sentence); };
    out.text = quorvello::ocr::recognize(worker_recognizer(settings), request);
    return out;
}

/// Our text against the drawn text and against the `tesseract` command on the same prepared
/// picture.
void expect_matches(const Recognition &recognition, const std::string &drawn,
                    const std::string &language) {
    ASSERT_TRUE(recognition.text) << recognition.text.error().message;
    // Allows at most 2 code point errors per 100 drawn, with white space ignored.
    EXPECT_LE(testing::character_error_rate(*recognition.text, drawn), 0.02) << *recognition.text;
    // The process id in the name keeps test binaries running at the same time from sharing the
    // file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ocr-" + std::to_string(::getpid()) + ".png"))
            .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(recognition.prepared.data()),
               static_cast<std::streamsize>(recognition.prepared.size()));
    // The command's raw output goes through the same finishing step as the worker's text, so the
    // exact comparison below tests recognition and not formatting.
    const auto command =
        quorvello::ocr::finish_recognized_text(testing::tesseract_command_text(path, language));
    std::filesystem::remove(path);
    ASSERT_TRUE(command);
    EXPECT_EQ(*recognition.text, *command);
    // At least one progress sentence must arrive, and each must have the fixed prefix and end in a
    // percent sign.
    EXPECT_FALSE(recognition.progress.empty());
    for (const std::string &sentence : recognition.progress) {
        EXPECT_TRUE(sentence.starts_with("Recognizing text \xC2\xB7 ") && sentence.ends_with("%"))
            << sentence;
    }
}

TEST(TextRecognition, ReadsAnEnglishParagraphLikeTheTesseractCommand) {
    const auto picture = testing::png_of(
        testing::draw_text(kEnglish, "DejaVu Sans 20", 1200, 800, Background::White));
    expect_matches(recognize_file(picture, "eng"), kEnglish, "eng");
}

TEST(TextRecognition, ReadsChineseWithEnglishWordsInBothLanguages) {
    const auto picture = testing::png_of(
        testing::draw_text(kChinese, "Droid Sans Fallback 26", 1200, 500, Background::White));
    expect_matches(recognize_file(picture, "eng+chi_sim"), kChinese, "eng+chi_sim");
}

TEST(TextRecognition, TurnsASidewaysJpegUprightByItsExifOrientation) {
    const auto upright =
        testing::draw_text(kEnglish, "DejaVu Sans 20", 1200, 800, Background::White);
    // Stored turned a quarter to the left, tagged "turn right to view" (orientation 6).
    const auto stored = quorvello::ocr::apply_orientation(upright, 8);
    // The 1200×800 picture turned a quarter is 800 wide, which shows the sides were swapped before
    // it is encoded.
    ASSERT_EQ(stored.width, 800u);
    // The expected text is the upright paragraph, so orientation 6 must be honoured somewhere
    // between prepare_image and the worker.
    expect_matches(recognize_file(testing::jpeg_with_orientation(stored, 6), "eng"), kEnglish,
                   "eng");
}

// The transparent background must not change the result: the expected text is the same as on
// white.
TEST(TextRecognition, ReadsBlackTextOnATransparentPngAsBlackOnWhite) {
    const auto picture = testing::png_of(
        testing::draw_text(kEnglish, "DejaVu Sans 20", 1200, 800, Background::Transparent));
    expect_matches(recognize_file(picture, "eng"), kEnglish, "eng");
}

TEST(TextRecognition, ABlankPictureHasNoReadableTextAsItsOwnKind) {
    const auto picture =
        testing::png_of(testing::draw_text("", "DejaVu Sans 20", 300, 200, Background::White));
    const Recognition recognition = recognize_file(picture, "eng");
    // A blank picture fails with the dedicated no-readable-text error and message, not a general
    // recognition failure.
    ASSERT_FALSE(recognition.text);
    EXPECT_TRUE(recognition.text.error().is_no_readable_text());
    EXPECT_EQ(recognition.text.error().message, quorvello::ocr::kNoReadableTextMessage);
}

// An image import escapes the dot after the leading number, so the Markdown is not read as an
// ordered list. It also reports kImageNotice through the notice callback.
TEST(ImageImport, EscapesTheTextAndSendsTheNotice) {
    imports::ImportSource source;
    source.name = "total.png";
    source.kind = "image";
    source.bytes = testing::png_of(
        testing::draw_text("1. Total", "DejaVu Sans 28", 600, 200, Background::White));
    std::optional<std::string> notice;
    imports::ImportOptions options;
    options.language = "eng";
    options.notice = [&notice](const std::string &sentence) { notice = sentence; };
    options.recognize_text = worker_recognizer(worker());
    const auto markdown = imports::import_source(source, options);
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, "1\\. Total");
    EXPECT_EQ(notice, imports::kImageNotice);
}

TEST(WorkerRecognizer, ARaisedSignalStartsNoWorker) {
    jobs::CancellationToken token;
    token.raise();
    // Three bytes are not a picture. With the token already raised, the call returns cancelled and
    // no child ever appears.
    const std::vector<std::uint8_t> png = {1, 2, 3};
    quorvello::ocr::RecognitionRequest request;
    request.png = png;
    request.signal = &token;
    const auto answer = recognize_in_worker(worker(), request);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().is_cancelled());
    EXPECT_EQ(child_processes(), 0u);
}

TEST(WorkerRecognizer, CancelKillsTheWorkerAtOnce) {
    // Three copies of the paragraph at a smaller size on a large page give the worker enough work
    // to still be busy when it is cancelled.
    const auto prepared = quorvello::ocr::prepare_image(testing::png_of(
        testing::draw_text(std::string(kEnglish) + "\n\n" + kEnglish + "\n\n" + kEnglish,
                           "DejaVu Sans 14", 2000, 1500, Background::White)));
    ASSERT_TRUE(prepared);
    jobs::CancellationToken token;
    quorvello::ocr::RecognitionRequest request;
    request.png = *prepared;
    request.signal = &token;
    std::atomic<bool> progressed = false;
    request.progress = [&progressed](const std::string &) { progressed = true; };
    std::expected<quorvello::ocr::RecognizedText, jobs::Error> answer;
    std::thread recognition([&] { answer = recognize_in_worker(worker(), request); });
    // Waits until a progress sentence arrives or a child shows up, then 100 ms more so the worker
    // is well into recognition.
    while (!progressed && child_processes() == 0) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(100ms);
    // Exactly one worker must be alive at the moment of cancelling.
    ASSERT_EQ(child_processes(), 1u);
    const auto raised = std::chrono::steady_clock::now();
    token.raise();
    recognition.join();
    // Raising the token must end the call within a second, and the child must already be reaped
    // when the call returns.
    EXPECT_LT(std::chrono::steady_clock::now() - raised, 1s);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().is_cancelled());
    EXPECT_EQ(child_processes(), 0u);
}

TEST(WorkerRecognizer, AWorkerCrashIsAConversionFailure) {
    // The crash is only honoured when this environment variable is set and the settings request
    // it. The next test checks the case where the variable is missing.
    ASSERT_EQ(::setenv(kTestCrashVariable, "1", 1), 0);
    WorkerSettings settings = worker();
    settings.request_crash = true;
    const auto picture =
        testing::png_of(testing::draw_text("crash", "DejaVu Sans 20", 300, 100, Background::White));
    const Recognition recognition = recognize_file(picture, "eng", settings);
    ::unsetenv(kTestCrashVariable);
    // The variable is unset before any assertion can return early, so it does not reach later
    // tests.
    ASSERT_FALSE(recognition.text);
    // A worker that dies gives the shared crash message, and no child remains.
    EXPECT_EQ(recognition.text.error().message, jobs::kCrashedMessage);
    EXPECT_EQ(child_processes(), 0u);
}

TEST(WorkerRecognizer, TheCrashRequestIsIgnoredOutsideTests) {
    WorkerSettings settings = worker();
    // Without the environment variable the crash request has no effect, and the word is read
    // normally.
    settings.request_crash = true;
    const auto picture = testing::png_of(
        testing::draw_text("Harbour", "DejaVu Sans 28", 400, 120, Background::White));
    const Recognition recognition = recognize_file(picture, "eng", settings);
    ASSERT_TRUE(recognition.text) << recognition.text.error().message;
    EXPECT_EQ(*recognition.text, "Harbour");
}

TEST(WorkerRecognizer, TheTimeLimitEndsTheWorker) {
    WorkerSettings settings = worker();
    // 50 ms is too short to read a whole paragraph, so the limit must end the worker and report
    // the shared timed-out message.
    settings.time_limit = 50ms;
    const auto picture = testing::png_of(
        testing::draw_text(kEnglish, "DejaVu Sans 20", 1200, 800, Background::White));
    const Recognition recognition = recognize_file(picture, "eng", settings);
    ASSERT_FALSE(recognition.text);
    EXPECT_EQ(recognition.text.error().message, jobs::kTimedOutMessage);
    EXPECT_EQ(child_processes(), 0u);
}

TEST(WorkerRecognizer, AnUnknownLanguageIsAnEngineFailure) {
    const auto picture = testing::png_of(
        testing::draw_text("Harbour", "DejaVu Sans 28", 400, 120, Background::White));
    // This language ends in the engine's recognition failure message, not in a start, crash or
    // time-out error.
    const Recognition recognition = recognize_file(picture, "deu", worker());
    ASSERT_FALSE(recognition.text);
    EXPECT_EQ(recognition.text.error().message, quorvello::ocr::kRecognitionFailedMessage);
}

} // namespace
} // namespace quorvello::host::ocr
