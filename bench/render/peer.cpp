/*
 * Helpers for comparing against a markdown-it peer: the text goes through a temporary file to a
 * node script run under popen, and the JSON line the script prints is read back and picked apart
 * by json_number.
 */
#include "bench/render/peer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quorvello::bench {

std::string read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string run_markdown_it_peer(const std::string &text) {
    char path[] = "/tmp/render_bench_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    std::ofstream(path, std::ios::binary) << text;
    const std::string command =
        "node '" QUORVELLO_SOURCE_DIR "/bench/render/peer.mjs' '" + std::string(path) + "'";
    std::string line;
    if (FILE *pipe = ::popen(command.c_str(), "r"); pipe != nullptr) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            line += buffer;
        }
        ::pclose(pipe);
    }
    std::remove(path);
    return line;
}

double json_number(const std::string &json, const std::string &key) {
    const std::size_t at = json.find("\"" + key + "\":");
    // Skips the two quotes, the key and the colon (key.size() + 3) and lets atof read the number;
    // for key render_ms in {"render_ms":12.5} this gives 12.5, and only the first match counts.
    return at == std::string::npos ? 0.0 : std::atof(json.c_str() + at + key.size() + 3);
}

} // namespace quorvello::bench
