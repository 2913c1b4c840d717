#pragma once

#include <string>
#include <string_view>

namespace quorvello::host::ocr {

/// The recognition worker's file name. It is installed in the same folder as the app binary
/// (and built there): a small program that links only the recognition engine and its models.
inline constexpr std::string_view kWorkerFileName = "quorvello-ocr-worker";

/// The worker beside `program`, the absolute path of an app binary: the same folder,
/// kWorkerFileName ("/usr/bin/quorvello" → "/usr/bin/quorvello-ocr-worker"). Empty when
/// `program` names no folder.
[[nodiscard]] std::string worker_beside(std::string_view program);

/// The worker beside the running executable (/proc/self/exe, links resolved), so an app always
/// starts the worker of its own build or installation. Empty when the running executable's
/// path cannot be read.
[[nodiscard]] std::string installed_worker();

/// The one sentence that says the worker at `path` is missing or cannot be run.
[[nodiscard]] std::string missing_worker_message(std::string_view path);

} // namespace quorvello::host::ocr
