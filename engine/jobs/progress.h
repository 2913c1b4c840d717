#pragma once

#include <functional>
#include <string>

namespace quorvello::jobs {

/// Receives one progress sentence, on the thread of whoever calls it.
using ProgressCallback = std::function<void(const std::string &)>;

} // namespace quorvello::jobs
