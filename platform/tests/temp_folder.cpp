/*
 * Creates a unique folder under the system temporary folder and removes it with all its content on
 * destruction. It also provides small file helpers the tests share: writing bytes, reading bytes,
 * listing sorted names and reading permission bits.
 */
#include "platform/tests/temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>

namespace quorvello::platform::testing {

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvello-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
    // std::string passed through data().
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    }
    // Resolving symbolic links in the temporary folder's path makes the stored path match paths
    // that other code reports after resolving links.
    m_path = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TempFolder::write(const std::filesystem::path &relative,
                                        std::string_view bytes) const {
    const std::filesystem::path file = m_path / relative;
    std::filesystem::create_directories(file.parent_path());
    write_bytes(file, bytes);
    return file;
}

void write_bytes(const std::filesystem::path &file, std::string_view bytes) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failure to open or to write both surface as one exception.
    if (!stream) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string read_bytes(const std::filesystem::path &file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

std::vector<std::string> names_in(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

unsigned permission_bits(const std::filesystem::path &path) {
    struct stat info {};
    // lstat leaves a symbolic link unfollowed; a path that cannot be examined reads as 0.
    if (::lstat(path.c_str(), &info) != 0) {
        return 0;
    }
    // Masking with 0777 drops the file type and the set-id and sticky bits.
    return info.st_mode & 0777;
}

} // namespace quorvello::platform::testing
