#pragma once

#include "engine/jobs/error.h"

namespace quorvello::render {

/// The engine's one failure value: a user-facing sentence, shown unchanged. Preview and image
/// steps fail with `Error{"sentence"}`, so their errors pass into conversions as they are.
using Error = jobs::Error;

} // namespace quorvello::render
