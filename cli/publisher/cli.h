#pragma once

namespace quorvello::publisher {

/// `quorvello publisher --data-dir DIR [--allow-network]`: reads one request object from
/// standard input, answers it and prints the result JSON on standard output (exit 0), or the
/// message on standard error (exit 1; 2 for a wrong command line). `argv[0]` is the program;
/// a leading "publisher" word after it is skipped. The network is allowed only with
/// `--allow-network`. Needs no display. Ignores SIGPIPE for the process, so a peer that hangs
/// up ends only its exchange.
int run_publisher_cli(int argc, char **argv);

} // namespace quorvello::publisher
