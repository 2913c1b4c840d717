/*
 * Turns the convert command line into a Request, then imports each input once and exports it to
 * every requested format, writing each result as a new file in the output folder. parse_arguments
 * checks all options before any file is touched. output_folder and read_import_sources must then
 * succeed, or the run stops with code 2. After that, each pair of input and format prints one
 * line, and a failed import or export only marks that pair while the rest go on.
 */
#include "engine/convert/convert_cli.h"

#include "engine/convert/output_file.h"
#include "engine/convert/source_reader.h"
#include "engine/export/export_format.h"
#include "engine/import/dispatch.h"
#include "engine/jobs/conversion_message.h"

#include <iostream>
#include <optional>
#include <unistd.h>
#include <vector>

namespace quorvello::convert {

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvello convert INPUT... --to FORMAT[,FORMAT...] --out DIR "
    "[--language eng|eng+chi_sim]";

// Filled by parse_arguments; out is meaningful only when --out was given.
struct Request {
    std::vector<std::filesystem::path> inputs;
    std::vector<std::string> formats;
    std::filesystem::path out;
    std::optional<std::string> language;
};

// Splits on commas and drops empty pieces: "a,,b," gives {"a", "b"}, and "" gives nothing. start
// runs one past list.size(), so the empty piece after a trailing comma is reached and skipped.
std::vector<std::string> split_formats(std::string_view list) {
    std::vector<std::string> formats;
    std::size_t start = 0;
    while (start <= list.size()) {
        // find returns npos after the last comma; min clamps that to size, so the final piece is
        // still taken.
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
        // Checked before the branches, so a value option given as the last argument is refused
        // instead of reading past the end.
        const bool takes_value = arg == "--to" || arg == "--out" || arg == "--language";
        if (takes_value && i + 1 >= args.size()) {
            return std::unexpected(arg + " needs a value.");
        }
        if (arg == "--to") {
            // Repeated --to options add to the list rather than replace it.
            for (std::string &format : split_formats(args[++i])) {
                request.formats.push_back(std::move(format));
            }
        } else if (arg == "--out") {
            // A later --out replaces an earlier one.
            request.out = args[++i];
            has_out = true;
        } else if (arg == "--language") {
            request.language = args[++i];
            // Checked as soon as it is read, so a bad language is reported before missing inputs.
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
    // Format names are checked only once inputs, formats and folder are all present, so those
    // messages come first.
    for (const std::string &format : request.formats) {
        if (exports::find_export_format(format) == nullptr) {
            return std::unexpected(std::string(exports::kUnsupportedFormatMessage));
        }
    }
    return request;
}

// Wraps a stream that may be null; with null, every sentence is dropped. The same sink is handed
// to both the import and the export options.
struct ProgressSink {
    std::ostream *stream;
    void operator()(const std::string &sentence) const {
        if (stream != nullptr) {
            *stream << sentence << '\n';
        }
    }
};

// Export, naming and writing failures each come back as one sentence: export errors go through
// conversion_message, and the others pass through as given.
std::expected<std::filesystem::path, std::string> convert_one(const std::string &markdown,
                                                              const imports::ImportSource &source,
                                                              std::string_view format,
                                                              const std::filesystem::path &folder,
                                                              const ProgressSink &progress) {
    exports::ExportOptions options;
    options.progress = progress;
    auto exported = exports::export_source(markdown, format, options);
    if (!exported) {
        return std::unexpected(jobs::conversion_message(exported.error()));
    }
    // Builds the output name from the source name and the format; write_new_file then returns the
    // path it wrote.
    auto name = conversion_output_name(source.name, format);
    if (!name) {
        return std::unexpected(name.error());
    }
    return write_new_file(folder, *name, exported->bytes);
}

} // namespace

int run_convert(std::span<const std::string> args, std::ostream &out, std::ostream &err,
                std::ostream *progress_stream) {
    auto request = parse_arguments(args);
    if (!request) {
        // Only argument errors print the usage line after the sentence.
        err << request.error() << '\n' << kUsage << '\n';
        return 2;
    }
    auto folder = output_folder(request->out);
    if (!folder) {
        err << folder.error() << '\n';
        return 2;
    }
    auto sources = read_import_sources(request->inputs);
    if (!sources) {
        err << sources.error() << '\n';
        return 2;
    }
    const ProgressSink progress{progress_stream};
    bool any_failed = false;
    // sources is indexed alongside request->inputs, so it is expected to hold one source per
    // input, in the same order.
    for (std::size_t i = 0; i < sources->size(); ++i) {
        const imports::ImportSource &source = (*sources)[i];
        const std::string label = request->inputs[i].string();
        progress("Importing " + source.name + "…");
        imports::ImportOptions options;
        options.progress = progress;
        options.language = request->language;
        // One import per input, reused for every format.
        auto markdown = imports::import_source(source, options);
        for (const std::string &format : request->formats) {
            std::expected<std::filesystem::path, std::string> written =
                markdown ? convert_one(*markdown, source, format, *folder, progress)
                         : std::unexpected(jobs::conversion_message(markdown.error()));
            if (written) {
                out << written->string() << '\n';
            } else {
                any_failed = true;
                // Failures also go to out, not err, so each requested output has exactly one line
                // there.
                out << label << " (" << format << "): " << written.error() << '\n';
            }
        }
    }
    return any_failed ? 1 : 0;
}

int run_convert_cli(int argc, char **argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    // Only a first argument "convert" is dropped; the same word anywhere else is treated as an
    // input name.
    if (!args.empty() && args.front() == "convert") {
        args.erase(args.begin());
    }
    // Progress is shown only when standard error is a terminal.
    std::ostream *progress = ::isatty(STDERR_FILENO) ? &std::cerr : nullptr;
    return run_convert(args, std::cout, std::cerr, progress);
}

} // namespace quorvello::convert
