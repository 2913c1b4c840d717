/*
 * Rewrites a canonical path's extended-length prefix into the form a user would type:
 * "\\?\UNC\srv\share\a" becomes "\\srv\share\a", and "\\?\C:\x" becomes "C:\x".
 */
#include "host/output/display_path.h"

namespace quorvello::host::output {
namespace {

constexpr std::string_view kShareVerbatim = "\\\\?\\UNC\\";
constexpr std::string_view kVerbatim = "\\\\?\\";
constexpr std::string_view kShare = "\\\\";

} // namespace

std::string display_path(std::string_view canonical) {
    // The UNC form must be tested first, because the plain verbatim prefix is also a prefix of it.
    if (canonical.starts_with(kShareVerbatim)) {
        return std::string(kShare) + std::string(canonical.substr(kShareVerbatim.size()));
    }
    if (canonical.starts_with(kVerbatim)) {
        return std::string(canonical.substr(kVerbatim.size()));
    }
    return std::string(canonical);
}

} // namespace quorvello::host::output
