/*
 * Test helper that drives the external minisign command through std::system. The constructor
 * creates a key pair in the object's temporary folder, sign writes a numbered signature file there
 * and returns its contents, and tool_verifies asks minisign itself to check a signature. A failed
 * key creation or signing throws std::runtime_error.
 */
#include "host/updates/tests/minisign_tool.h"

#include "engine/text/base64.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace quorvello::host::updates::testing {
namespace {

std::string quoted(const std::filesystem::path &path) {
    return "'" + path.string() + "'";
}

void run(const std::string &command) {
    // Output is discarded and input comes from /dev/null, so a command never waits on a terminal;
    // a nonzero exit status becomes an exception naming the command.
    if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

} // namespace

MinisignTool::MinisignTool() {
    run("minisign -G -W -p " + quoted(m_folder / "key.pub") + " -s " +
        quoted(m_folder / "key.sec"));
}

std::string MinisignTool::public_key_file() const {
    return platform::testing::read_bytes(m_folder / "key.pub");
}

std::string MinisignTool::public_key_setting() const {
    return text::encode_base64(public_key_file());
}

std::string MinisignTool::sign(const std::filesystem::path &file,
                               const std::string &trusted_comment, bool legacy) const {
    // The shared counter gives every signature its own file name, so repeated calls never
    // overwrite an earlier signature, even when calls run concurrently.
    static std::atomic<int> counter{0};
    const auto signature = m_folder / ("signature-" + std::to_string(++counter) + ".minisig");
    run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " + quoted(m_folder / "key.sec") +
        " -t '" + trusted_comment + "' -x " + quoted(signature) + " -m " + quoted(file));
    return platform::testing::read_bytes(signature);
}

bool MinisignTool::tool_verifies(const std::filesystem::path &file,
                                 const std::filesystem::path &signature) const {
    const std::string command = "minisign -V -q -p " + quoted(m_folder / "key.pub") + " -x " +
                                quoted(signature) + " -m " + quoted(file) + " >/dev/null 2>&1";
    // Unlike run, a refusal here is an answer rather than an exception: exit status 0 means
    // minisign accepted the signature.
    return std::system(command.c_str()) == 0;
}

} // namespace quorvello::host::updates::testing
