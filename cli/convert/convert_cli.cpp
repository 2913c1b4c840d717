#include "cli/convert/convert_cli.h"

#include "cli/convert/convert_report.h"
#include "cli/convert/progress_line.h"
#include "engine/export/export_format.h"
#include "engine/import/dispatch.h"
#include "engine/jobs/conversion_message.h"
#include "engine/jobs/result.h"
#include "engine/jobs/time_limits.h"
#include "host/jobs/job_runner.h"
#include "host/output/output_file.h"
#include "host/output/output_folder.h"
#include "host/output/output_name.h"
#include "host/output/source_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <sys/ioctl.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace quorvello::convert {

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvello convert INPUT... --to FORMAT[,FORMAT...] --out DIR "
    "[--language eng|eng+chi_sim] [--report FILE.json]";
constexpr std::string_view kSimplified = "Converted with simplified formatting.";
constexpr std::string_view kReportEnding = "Choose a filename ending in .json.";
constexpr std::string_view kReportExists =
    "A file with that name already exists. Choose a different filename.";
constexpr std::string_view kReportNotSaved = "Report could not be saved. Choose a new filename.";

struct Request {
    std::vector<std::filesystem::path> inputs;
    std::vector<std::string> formats;
    std::filesystem::path out;
    std::optional<std::string> language;
    std::optional<std::filesystem::path> report;
};

/// Adds the formats of a comma-separated list that are not planned yet, in their order.
void add_formats(std::string_view list, std::vector<std::string> &formats) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string format(list.substr(start, comma - start));
        if (!format.empty() && std::ranges::find(formats, format) == formats.end()) {
            formats.push_back(format);
        }
        start = comma + 1;
    }
}

std::expected<Request, std::string> parse_arguments(std::span<const std::string> args) {
    Request request;
    bool has_out = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const bool takes_value =
            arg == "--to" || arg == "--out" || arg == "--language" || arg == "--report";
        if (takes_value && i + 1 >= args.size()) {
            return std::unexpected(arg + " needs a value.");
        }
        if (arg == "--to") {
            add_formats(args[++i], request.formats);
        } else if (arg == "--out") {
            request.out = args[++i];
            has_out = true;
        } else if (arg == "--language") {
            request.language = args[++i];
            if (request.language != "eng" && request.language != "eng+chi_sim") {
                return std::unexpected(std::string("Choose the language eng or eng+chi_sim."));
            }
        } else if (arg == "--report") {
            request.report = args[++i];
            // The same rule as the save dialog of the Converter's report.
            if (request.report->extension() != ".json") {
                return std::unexpected(std::string(kReportEnding));
            }
        } else if (arg.starts_with("--")) {
            return std::unexpected("Unknown option " + arg + ".");
        } else {
            request.inputs.emplace_back(arg);
        }
    }
    if (request.inputs.empty()) {
        return std::unexpected(std::string("Name at least one input file."));
    }
    if (request.formats.empty()) {
        return std::unexpected(std::string("Name at least one output format with --to."));
    }
    if (!has_out) {
        return std::unexpected(std::string("Choose an output folder first."));
    }
    for (const std::string &format : request.formats) {
        if (exports::find_export_format(format) == nullptr) {
            return std::unexpected(std::string(exports::kUnsupportedFormatMessage));
        }
    }
    return request;
}

/// A source's Markdown and its importer's notice.
struct Imported {
    std::string markdown;
    std::optional<std::string> notice;
};

/// How a source's import ended, kept for its consecutive outputs: its Markdown, or the
/// sentence every one of its outputs fails with.
using ImportOutcome = std::variant<std::monostate, Imported, std::string>;

/// The run's equation functions: the ones it was given, or the ones its math source makes the
/// first time a text needs them.
class RunMath {
public:
    explicit RunMath(const ConvertSettings &settings) : m_settings(settings) {}

    /// The equation functions for `markdown` written as `format`, or null when it holds no "$",
    /// the format's writer draws no equations or none are available. Outputs run one at a time,
    /// so only one worker ever asks at once.
    [[nodiscard]] const exports::ExportMath *for_text(std::string_view markdown,
                                                      std::string_view format) {
        if (markdown.find('$') == std::string_view::npos ||
            !exports::format_typesets_equations(format)) {
            return nullptr;
        }
        if (m_settings.math) {
            return &m_settings.math;
        }
        std::call_once(m_made, [this] {
            if (m_settings.math_source) {
                m_math = m_settings.math_source();
            }
        });
        return m_math ? &m_math : nullptr;
    }

private:
    const ConvertSettings &m_settings;
    std::once_flag m_made;
    exports::ExportMath m_math;
};

/// One output to make: the source, the format and what the run was given.
struct OutputRequest {
    const imports::ImportSource &source;
    std::string_view format;
    const std::optional<std::string> &language;
    const ConvertSettings &settings;
    RunMath &math;
};

/// The stage the job's worker has reached, read by the progress line on the calling thread.
using SharedStage = std::atomic<OutputStage>;

/// Imports the source unless `outcome` already holds its import, then exports it. Runs on the
/// job's worker; the job's token stops the import and the export. A failed import is kept in
/// `outcome` so that the source's other outputs do not run it again.
std::expected<exports::ExportResult, jobs::Error> make_output(const OutputRequest &request,
                                                              ImportOutcome &outcome,
                                                              SharedStage &stage,
                                                              const jobs::JobContext &job) {
    const auto relay = [&job](const std::string &sentence) { job.progress(sentence); };
    if (std::holds_alternative<std::monostate>(outcome)) {
        job.progress("Importing " + request.source.name + "…");
        std::optional<std::string> notice;
        imports::ImportOptions options;
        options.signal = &job.token();
        options.progress = relay;
        options.notice = [&notice](const std::string &sentence) { notice = sentence; };
        options.language = request.language;
        options.recognize_text = request.settings.recognize_text;
        auto imported = imports::import_source(request.source, options);
        if (!imported) {
            // On the command line only the time limit cancels, and the runner words it so.
            outcome = imported.error().is_cancelled() ? std::string(jobs::kTimedOutMessage)
                                                      : jobs::conversion_message(imported.error());
            return std::unexpected(std::move(imported.error()));
        }
        outcome = Imported{std::move(*imported), std::move(notice)};
    }
    if (const auto *failed = std::get_if<std::string>(&outcome)) {
        return std::unexpected(jobs::Error::failure(*failed));
    }
    stage = OutputStage::Converting;
    job.progress("");
    exports::ExportOptions options;
    options.signal = &job.token();
    options.progress = relay;
    const std::string &markdown = std::get<Imported>(outcome).markdown;
    if (const exports::ExportMath *math = request.math.for_text(markdown, request.format)) {
        (*math)(options);
    }
    return exports::export_source(markdown, request.format, options);
}

/// The result note of a written output: the import's notice and the export's warnings, or the
/// simplified-formatting note when there are none.
std::string result_note(const std::optional<std::string> &notice,
                        const std::vector<std::string> &warnings) {
    std::string note = notice.value_or("");
    for (const std::string &warning : warnings) {
        note += (note.empty() ? "" : " ") + warning;
    }
    return note.empty() ? std::string(kSimplified) : note;
}

/// Runs the outputs one after another, drawing the progress line and filling in each item.
class ConvertRun {
public:
    ConvertRun(const Request &request, const ConvertSettings &settings, ProgressLine &line)
        : m_request(request), m_settings(settings), m_line(line), m_math(settings) {}

    /// Makes and saves `item`, which ends Completed or Failed.
    void convert(const imports::ImportSource &source, ImportOutcome &outcome,
                 const std::filesystem::path &folder, ConvertedItem &item) {
        convert_item(source, outcome, folder, item);
        ++m_finished;
    }

    void set_total(std::size_t total) { m_total = total; }

private:
    void convert_item(const imports::ImportSource &source, ImportOutcome &outcome,
                      const std::filesystem::path &folder, ConvertedItem &item) {
        item.time = iso_time(std::chrono::system_clock::now());
        const OutputRequest output{source, item.format, m_request.language, m_settings, m_math};
        SharedStage stage{OutputStage::Reading};
        m_item = &item;
        draw(stage, "");
        // The runner raises the job's token when the limit passes, so the import and the
        // export stop at their next step and it answers that the conversion timed out.
        jobs::JobOptions options;
        options.progress = [&](const std::string &sentence) { draw(stage, sentence); };
        options.time_limit = m_settings.output_time_limit;
        auto exported = jobs::run_job<exports::ExportResult>(
            [&](const jobs::JobContext &job) { return make_output(output, outcome, stage, job); },
            options);
        if (!exported) {
            // The command line has no Cancel button, so only the time limit can cancel a job.
            fail(item, exported.error().is_cancelled()
                           ? std::string(jobs::kTimedOutMessage)
                           : jobs::conversion_message(exported.error()));
            return;
        }
        stage = OutputStage::Saving;
        draw(stage, "");
        auto name = host::output::conversion_output_name(source.name, item.format);
        if (!name) {
            fail(item, name.error());
            return;
        }
        auto written = host::output::write_conversion_file(folder, *name, exported->bytes);
        if (!written) {
            fail(item, written.error());
            return;
        }
        const auto *imported = std::get_if<Imported>(&outcome);
        item.status = "Completed";
        item.path = written->string();
        item.bytes = exported->bytes.size();
        item.page_count = exported->page_count;
        item.message =
            result_note(imported != nullptr ? imported->notice : std::nullopt, exported->warnings);
    }

    static void fail(ConvertedItem &item, std::string message) {
        item.status = "Failed";
        item.message = std::move(message);
    }

    void draw(const SharedStage &stage, const std::string &sentence) {
        if (m_item == nullptr) {
            return;
        }
        m_line.draw(ProgressState{.finished = m_finished,
                                  .total = m_total,
                                  .stage = stage.load(),
                                  .name = m_item->name,
                                  .format = m_item->format,
                                  .sentence = sentence});
    }

    const Request &m_request;
    const ConvertSettings &m_settings;
    ProgressLine &m_line;
    RunMath m_math;
    ConvertedItem *m_item = nullptr;
    std::size_t m_finished = 0;
    std::size_t m_total = 0;
};

/// Writes the report as a new file; answers the sentence when it could not be written.
std::optional<std::string> save_report(const std::filesystem::path &path,
                                       const std::vector<ConvertedItem> &items) {
    const std::string text = report_json(items, iso_time(std::chrono::system_clock::now()));
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    auto written = host::output::write_output_file(path, std::span(bytes, text.size()));
    if (written) {
        return std::nullopt;
    }
    return std::string(written.error() == host::output::OutputWriteFailure::Exists
                           ? kReportExists
                           : kReportNotSaved);
}

} // namespace

int run_convert(std::span<const std::string> args, std::ostream &out, std::ostream &err,
                std::ostream *progress_stream, const ConvertSettings &settings) {
    auto request = parse_arguments(args);
    if (!request) {
        err << request.error() << '\n' << kUsage << '\n';
        return 2;
    }
    auto folder = host::output::output_folder(request->out);
    if (!folder) {
        err << folder.error() << '\n';
        return 2;
    }
    auto sources = host::output::read_import_sources(request->inputs);
    if (!sources) {
        err << sources.error() << '\n';
        return 2;
    }
    // The plan, source by source, like the Converter's activity list.
    std::vector<ConvertedItem> items;
    const std::string planned = iso_time(std::chrono::system_clock::now());
    for (std::size_t i = 0; i < sources->size(); ++i) {
        for (const std::string &format : request->formats) {
            items.push_back(ConvertedItem{.name = (*sources)[i].name,
                                          .source_index = i,
                                          .format = format,
                                          .time = planned,
                                          .message = (*sources)[i].error.value_or("")});
        }
    }
    ProgressLine line(progress_stream, settings.progress_width);
    ConvertRun run(*request, settings, line);
    run.set_total(items.size());
    bool any_failed = false;
    ImportOutcome outcome;
    std::size_t outcome_source = 0;
    for (ConvertedItem &item : items) {
        // The import is kept while consecutive outputs belong to the same source.
        if (item.source_index != outcome_source) {
            outcome = std::monostate{};
            outcome_source = item.source_index;
        }
        run.convert((*sources)[item.source_index], outcome, *folder, item);
        line.clear();
        if (item.status == "Completed") {
            out << *item.path << '\n';
        } else {
            any_failed = true;
            out << request->inputs[item.source_index].string() << " (" << item.format
                << "): " << item.message << '\n';
        }
        out.flush();
    }
    if (request->report) {
        if (auto failure = save_report(*request->report, items)) {
            err << *failure << '\n';
            return 1;
        }
    }
    return any_failed ? 1 : 0;
}

namespace {

// A stream over one of the C library's standard files, written through its buffer as
// std::cout and std::cerr are; <iostream>'s eight global streams would cost every conversion
// process their set-up.
class StdioBuffer final : public std::streambuf {
public:
    explicit StdioBuffer(std::FILE *file) : m_file(file) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        return std::fputc(c, m_file) == EOF ? traits_type::eof() : c;
    }

    std::streamsize xsputn(const char *text, std::streamsize count) override {
        return static_cast<std::streamsize>(
            std::fwrite(text, 1, static_cast<std::size_t>(count), m_file));
    }

    int sync() override { return std::fflush(m_file) == 0 ? 0 : -1; }

private:
    std::FILE *m_file;
};

} // namespace

int run_convert_cli(int argc, char **argv, std::function<exports::ExportMath()> math_source,
                    ocr::TextRecognizer recognize_text) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    if (!args.empty() && args.front() == "convert") {
        args.erase(args.begin());
    }
    StdioBuffer out_buffer(stdout);
    StdioBuffer err_buffer(stderr);
    std::ostream out(&out_buffer);
    std::ostream err(&err_buffer);
    err.setf(std::ios_base::unitbuf);
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    std::ostream *progress = terminal ? &err : nullptr;
    ConvertSettings settings;
    settings.recognize_text = std::move(recognize_text);
    settings.math_source = std::move(math_source);
    winsize size{};
    if (terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        settings.progress_width = size.ws_col;
    }
    const int status = run_convert(args, out, err, progress, settings);
    out.flush();
    return status;
}

} // namespace quorvello::convert
