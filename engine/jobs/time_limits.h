#pragma once

#include <chrono>
#include <string_view>

namespace quorvello::jobs {

/// The answer when a job or one of its bounded steps passes its time limit.
inline constexpr std::string_view kTimedOutMessage =
    "Conversion timed out. Try a smaller document.";

/// Time limits of the conversion kinds. A whole job's limit is kept by the runner at the edge
/// (host or command line); a step's limit inside a job is a deadline on the step's token.
inline constexpr std::chrono::milliseconds kDefaultTimeLimit{120'000};
inline constexpr std::chrono::milliseconds kPackageReadTimeLimit{15'000};
inline constexpr std::chrono::milliseconds kExportTimeLimit{60'000};
inline constexpr std::chrono::milliseconds kTextRecognitionTimeLimit{120'000};

} // namespace quorvello::jobs
