#pragma once

#include "engine/export/export_format.h"
#include "engine/ocr/text_recognition.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace quorvello::convert {

/// Longest time one output may take: its import (when it is the source's first output), its
/// export and its save.
inline constexpr std::chrono::milliseconds kOutputTimeLimit{180'000};

/// What a conversion run uses besides its arguments.
struct ConvertSettings {
    /// Equips the exports that draw equations (DOCX, HTML, PDF, PNG pages) of a text that holds
    /// a "$" with the typesetter's functions; must stay valid for the run. Without it (and
    /// without `math_source`) equations stay TeX source (with the DOCX exporter's warning).
    exports::ExportMath math;
    /// Makes those functions when `math` is empty; called at most once per run, and only for
    /// such an export, so a run without equations loads no typesetter. An empty answer keeps
    /// equations as TeX source.
    std::function<exports::ExportMath()> math_source;
    /// The time limit of each output; an output that passes it fails with "Conversion timed
    /// out. Try a smaller document." and nothing is written for it.
    std::chrono::milliseconds output_time_limit = kOutputTimeLimit;
    /// Recognises the text of image inputs (the app passes its OCR worker runner); without it
    /// an image input fails with "Text recognition failed. Try a clearer or smaller image.".
    ocr::TextRecognizer recognize_text;
    /// Columns of the terminal the progress line is drawn on.
    std::size_t progress_width = 80;
};

/// `convert INPUT... --to FORMAT[,FORMAT...] --out DIR [--language eng|eng+chi_sim]
/// [--report FILE.json]`. Reads each input like the Converter's picker (at most 8 files, 32 MiB
/// together; an unreadable one fails each of its outputs with its reason), plans one output per
/// input and format (formats in the order given, without repeats; any format of the engine's
/// export table), imports each input once for all its outputs (a failed import fails its
/// other outputs with the same sentence at once), exports and writes `stem-converted.ext`
/// into DIR, never replacing a file. Prints one line per output to `out`: the written path, or
/// "INPUT (FORMAT): sentence" when that output failed. When `progress` is not null a progress
/// line (bar, current file and format, stage) is redrawn on it and cleared before each printed
/// line. `--report` writes the Converter's JSON report of every output to a new FILE.json
/// (never replacing one). Answers 0 when every output was written (and the report, if asked
/// for), 1 otherwise, 2 for a usage error (explained on `err`). `args` are the arguments after
/// the word "convert". Each output runs under `settings.output_time_limit`.
[[nodiscard]] int run_convert(std::span<const std::string> args, std::ostream &out,
                              std::ostream &err, std::ostream *progress,
                              const ConvertSettings &settings = {});

/// The command-line entry point: `argv[0]` is the program; a first argument "convert" is
/// skipped. Progress goes to standard error only when it is a terminal. `math_source` makes the
/// equation functions (ConvertSettings::math_source: the program's typesetter on its
/// asset-table script); without it, or when it answers nothing, equations stay TeX source.
/// `recognize_text` reads image inputs (ConvertSettings::recognize_text).
[[nodiscard]] int run_convert_cli(int argc, char **argv,
                                  std::function<exports::ExportMath()> math_source = {},
                                  ocr::TextRecognizer recognize_text = {});

} // namespace quorvello::convert
