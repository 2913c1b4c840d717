#pragma once

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "publisher/model.h"

namespace quorvello::publisher {

/// What one platform's adapter offers. This table is the single source of truth for the
/// modes a target may use and for the platform names accepted as routing overrides.
struct AdapterCapability {
    Platform platform;
    std::span<const Mode> modes;
    bool draft;
    bool publish;
    bool upload_assets;
    bool query_result;
};

/// One entry per platform, in platform declaration order.
std::span<const AdapterCapability> adapter_table();

/// True when `mode` is listed for `platform` in the adapter table.
bool mode_supported(Platform platform, Mode mode);

/// Names of the operations of the request protocol, in table order.
std::span<const std::string_view> operation_names();

inline constexpr std::size_t kMaxTargets = 32;
inline constexpr std::size_t kMaxJobs = 100;
inline constexpr std::size_t kMaxMarkdownBytes = 262144;

/// The `capabilities` document (version 6).
nlohmann::json capabilities_document();

} // namespace quorvello::publisher
