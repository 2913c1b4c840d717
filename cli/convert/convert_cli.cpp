#include "cli/convert/convert_cli.h"

#include "engine/export/export_format.h"
#include "engine/export/export_math.h"
#include "engine/import/dispatch.h"
#include "engine/jobs/conversion_message.h"
#include "engine/jobs/result.h"
#include "engine/jobs/time_limits.h"
#include "engine/math/math_engine.h"
#include "host/jobs/job_runner.h"
#include "host/output/output_file.h"
#include "host/output/output_folder.h"
#include "host/output/output_name.h"
#include "host/output/source_reader.h"

#include <iostream>
#include <optional>
#include <unistd.h>
#include <vector>

namespace quorvello::convert {

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvello convert INPUT... --to FORMAT[,FORMAT...] --out DIR "
    "[--language eng|eng+chi_sim]";

struct Request {
    std::vector<std::filesystem::path> inputs;
    std::vector<std::string> formats;
    std::filesystem::path out;
    std::optional<std::string> language;
};

std::vector<std::string> split_formats(std::string_view list) {
    std::vector<std::string> formats;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) {
            formats.emplace_back(list.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return formats;
}

std::expected<Request, std::string> parse_arguments(std::span<const std::string> args) {
    Request request;
    bool has_out = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const bool takes_value = arg == "--to" || arg == "--out" || arg == "--language";
        if (takes_value && i + 1 >= args.size()) {
            return std::unexpected(arg + " needs a value.");
        }
        if (arg == "--to") {
            for (std::string &format : split_formats(args[++i])) {
                request.formats.push_back(std::move(format));
            }
        } else if (arg == "--out") {
            request.out = args[++i];
            has_out = true;
        } else if (arg == "--language") {
            request.language = args[++i];
            if (request.language != "eng" && request.language != "eng+chi_sim") {
                return std::unexpected(std::string("Choose the language eng or eng+chi_sim."));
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

struct ProgressSink {
    std::ostream *stream;
    void operator()(const std::string &sentence) const {
        if (stream != nullptr) {
            *stream << sentence << '\n';
        }
    }
};

/// One source's Markdown, kept for its consecutive outputs once an import succeeded.
using ImportedMarkdown = std::optional<std::string>;

/// One output to make: the source, the format and what the run was given.
struct OutputRequest {
    const imports::ImportSource &source;
    std::string_view format;
    const std::optional<std::string> &language;
    const ConvertSettings &settings;
};

/// The output's bytes, importing the source first unless `markdown` already holds it. Runs
/// on the job's worker; the job's token stops the import and the export.
std::expected<std::vector<std::uint8_t>, jobs::Error>
make_output(const OutputRequest &request, ImportedMarkdown &markdown, const jobs::JobContext &job) {
    const auto relay = [&job](const std::string &sentence) { job.progress(sentence); };
    if (!markdown) {
        job.progress("Importing " + request.source.name + "…");
        imports::ImportOptions options;
        options.signal = &job.token();
        options.progress = relay;
        options.language = request.language;
        options.recognize_text = request.settings.recognize_text;
        auto imported = TRY(imports::import_source(request.source, options));
        markdown = std::move(imported);
    }
    exports::ExportOptions options;
    options.signal = &job.token();
    options.progress = relay;
    if (request.settings.math != nullptr) {
        exports::add_export_math(options, *request.settings.math);
    }
    auto exported = TRY(exports::export_source(*markdown, request.format, options));
    return std::move(exported.bytes);
}

/// Makes and saves one output as one job whose time limit covers the import, the export and
/// the save.
std::expected<std::filesystem::path, std::string>
convert_output(const OutputRequest &request, ImportedMarkdown &markdown,
               const std::filesystem::path &folder, const ProgressSink &progress) {
    // The runner raises the job's token when the limit passes, so the import and the export
    // stop at their next step and it answers that the conversion timed out.
    jobs::JobOptions options;
    options.progress = progress;
    options.time_limit = request.settings.output_time_limit;
    auto bytes = jobs::run_job<std::vector<std::uint8_t>>(
        [&](const jobs::JobContext &job) { return make_output(request, markdown, job); }, options);
    // The command line has no Cancel button, so only the time limit can cancel a job.
    if (!bytes && bytes.error().is_cancelled()) {
        return std::unexpected(std::string(jobs::kTimedOutMessage));
    }
    if (!bytes) {
        return std::unexpected(jobs::conversion_message(bytes.error()));
    }
    auto name = TRY(host::output::conversion_output_name(request.source.name, request.format));
    return host::output::write_conversion_file(folder, name, *bytes);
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
    const ProgressSink progress{progress_stream};
    bool any_failed = false;
    for (std::size_t i = 0; i < sources->size(); ++i) {
        const imports::ImportSource &source = (*sources)[i];
        const std::string label = request->inputs[i].string();
        ImportedMarkdown markdown;
        for (const std::string &format : request->formats) {
            const OutputRequest output{source, format, request->language, settings};
            auto written = convert_output(output, markdown, *folder, progress);
            if (written) {
                out << written->string() << '\n';
            } else {
                any_failed = true;
                out << label << " (" << format << "): " << written.error() << '\n';
            }
        }
    }
    return any_failed ? 1 : 0;
}

int run_convert_cli(int argc, char **argv, std::string math_script,
                    ocr::TextRecognizer recognize_text) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    if (!args.empty() && args.front() == "convert") {
        args.erase(args.begin());
    }
    std::ostream *progress = ::isatty(STDERR_FILENO) ? &std::cerr : nullptr;
    std::optional<math::MathEngine> engine;
    ConvertSettings settings;
    settings.recognize_text = std::move(recognize_text);
    if (!math_script.empty()) {
        settings.math = &engine.emplace(std::move(math_script));
    }
    return run_convert(args, std::cout, std::cerr, progress, settings);
}

} // namespace quorvello::convert
