#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace quorvello::convert {

/// `convert INPUT... --to FORMAT[,FORMAT...] --out DIR [--language eng|eng+chi_sim]`.
/// Reads each input like the app's pickers, imports it to Markdown, exports each requested
/// format and writes `stem-converted.ext` into DIR, never replacing a file. Prints one line
/// per output to `out`: the written path, or "INPUT (FORMAT): sentence" when that output
/// failed. Progress sentences go to `progress` when it is not null. Answers 0 when every
/// output was written, 1 when any failed, 2 for a usage error (explained on `err`).
/// `args` are the arguments after the word "convert".
[[nodiscard]] int run_convert(std::span<const std::string> args, std::ostream &out,
                              std::ostream &err, std::ostream *progress);

/// The command-line entry point: `argv[0]` is the program; a first argument "convert" is
/// skipped. Progress goes to standard error only when it is a terminal.
[[nodiscard]] int run_convert_cli(int argc, char **argv);

} // namespace quorvello::convert
