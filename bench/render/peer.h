#pragma once

#include <string>

namespace quorvello::bench {

/// The whole file at `path`; empty when it cannot be read.
std::string read_file(const char *path);

/// Runs markdown-it on node (`peer.mjs`) over `text` and returns its JSON line, or an empty
/// string when node or the peer cannot run.
std::string run_markdown_it_peer(const std::string &text);

/// The number after `"key":` in a flat JSON line, or 0 when it is absent.
double json_number(const std::string &json, const std::string &key);

} // namespace quorvello::bench
