#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"

#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace quorvello::imports {

/// Relationship id to the package part it names.
using Relationships = std::map<std::string, std::string, std::less<>>;

/// Reads a relationships part (which must be present and parse). External targets and
/// targets containing "..", "\" or ":" are left out, so they can never name a part; a target
/// starting with "/" names that path without the slash, any other `folder` + "/" + target.
[[nodiscard]] std::expected<Relationships, jobs::Error>
read_relationships(std::string_view text, std::string_view folder,
                   const jobs::CancellationToken *token = nullptr);

} // namespace quorvello::imports
