#pragma once

#include <string>
#include <string_view>

namespace quorvello::documents {

/// `text` with every CR LF pair turned into LF; lone CRs stay.
std::string crlf_to_lf(std::string_view text);

/// True when `bytes` hold at least one CR LF pair.
bool uses_crlf(std::string_view bytes);

/// The bytes a save writes: CR LF folded to LF, then every LF written as CR LF when the
/// file's last known bytes (`disk_bytes`) use CR LF anywhere. A new document keeps LF.
std::string bytes_for_save(std::string_view text, std::string_view disk_bytes);

} // namespace quorvello::documents
