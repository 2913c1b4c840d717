#pragma once

#include <string>
#include <string_view>

namespace quorvello::host::output {

/// The form of a canonical path shown to the user and handed to the file manager: the
/// extended-length prefix of network shares (`\\?\UNC\`) becomes `\\`, the plain
/// extended-length prefix (`\\?\`) is dropped, any other path is returned unchanged. Pure
/// text: nothing is looked up on disk.
[[nodiscard]] std::string display_path(std::string_view canonical);

} // namespace quorvello::host::output
