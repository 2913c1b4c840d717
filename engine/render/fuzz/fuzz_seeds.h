#pragma once

#include <cstdint>
#include <vector>

namespace quorvello::render::fuzzing {

/// The starting inputs of a fuzz target, defined by each target's file.
std::vector<std::vector<std::uint8_t>> fuzz_seeds();

} // namespace quorvello::render::fuzzing
