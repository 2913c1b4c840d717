// A stand-in for libFuzzer where clang cannot build the engine (its standard library lacks
// std::expected): mutates the target's seeds and feeds each input to LLVMFuzzerTestOneInput.
// Build with g++ and AddressSanitizer; see README.md.
#include "engine/render/fuzz/fuzz_seeds.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

// Applies 1 to 8 random edits to a copy of the seed; each edit overwrites a byte, inserts one,
// cuts the input at a random point or sets a byte to 0xFD, 0xFE or 0xFF.
Bytes mutate(Bytes input, std::mt19937 &random) {
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits; ++i) {
        const auto at = input.empty() ? 0 : random() % input.size();
        switch (random() % 4) {
        case 0:
            if (!input.empty()) {
                input[at] = static_cast<std::uint8_t>(random());
            }
            break;
        case 1:
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at),
                         static_cast<std::uint8_t>(random()));
            break;
        case 2:
            // Keeps the first `at` bytes; at 0 the input becomes empty, and later edits in this
            // round can only grow it again by insertion.
            input.resize(at);
            break;
        default:
            if (!input.empty()) {
                input[at] = static_cast<std::uint8_t>(0xFF - (random() % 3));
            }
        }
    }
    return input;
}

} // namespace

int main(int argc, char **argv) {
    // A non-numeric argument gives 0 seconds, so no input runs and the count printed is 0.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::vector<Bytes> seeds = quorvello::render::fuzzing::fuzz_seeds();
    // A fixed seed makes every run draw the same sequence of inputs.
    std::mt19937 random(20261214);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::uint64_t runs = 0;
    while (std::chrono::steady_clock::now() < stop) {
        // The clock is read only once per 1000 inputs, so a run may go past its time by up to 1000
        // inputs.
        for (int i = 0; i < 1000; ++i, ++runs) {
            // fuzz_seeds must answer at least one seed, since the index is taken modulo its size.
            const Bytes input = mutate(seeds[random() % seeds.size()], random);
            LLVMFuzzerTestOneInput(input.data(), input.size());
        }
    }
    std::printf("%llu inputs, no failure\n", static_cast<unsigned long long>(runs));
    return 0;
}
