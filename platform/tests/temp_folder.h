#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::platform::testing {

/// A fresh folder under the system temporary folder, removed with everything in it. Every test
/// suite of the project takes its folders from here.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    [[nodiscard]] const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path operator/(const std::string &name) const { return m_path / name; }

    /// Writes `bytes` to `relative` inside the folder (creating its folders) and answers the
    /// full path.
    std::filesystem::path write(const std::filesystem::path &relative,
                                std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};

/// Writes bytes to a file, replacing it.
void write_bytes(const std::filesystem::path &file, std::string_view bytes);

/// The whole content of a file ("" when it cannot be read).
[[nodiscard]] std::string read_bytes(const std::filesystem::path &file);

/// The names in `folder`, sorted.
[[nodiscard]] std::vector<std::string> names_in(const std::filesystem::path &folder);

/// The rwx bits of `path` itself (a symbolic link is not followed).
[[nodiscard]] unsigned permission_bits(const std::filesystem::path &path);

} // namespace quorvello::platform::testing
