// A stand-in for libFuzzer where clang cannot build the engine (its standard library lacks
// std::expected): mutates real pictures and random bytes and feeds each input to
// LLVMFuzzerTestOneInput. Build with g++ and AddressSanitizer; see README.md.
#include "engine/render/tests/image_fixtures.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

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
    using namespace quorvello::render::testing;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::vector<Bytes> seeds = {encode_png(5, 3),           encode_jpeg(9, 4),
                                      encode_webp_lossy(6, 6),    encode_webp_lossless(3, 7),
                                      encode_webp_extended(4, 4), encode_bmp(2, -2)};
    std::vector<Bytes> texts;
    for (const auto &seed : seeds) {
        const std::string base64 = to_base64(seed);
        texts.emplace_back(base64.begin(), base64.end());
    }
    std::mt19937 random(20261214);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::uint64_t runs = 0;
    while (std::chrono::steady_clock::now() < stop) {
        for (int i = 0; i < 1000; ++i, ++runs) {
            const auto &pool = random() % 2 == 0 ? seeds : texts;
            const Bytes input = mutate(pool[random() % pool.size()], random);
            LLVMFuzzerTestOneInput(input.data(), input.size());
        }
    }
    std::printf("%llu inputs, no failure\n", static_cast<unsigned long long>(runs));
    return 0;
}
