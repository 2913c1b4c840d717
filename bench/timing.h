#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace quorvello::bench {

/// Wall-clock times of `times` calls of `run` in milliseconds, ascending.
inline std::vector<double> samples_ms(int times, const std::function<void()> &run) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> samples;
    for (int i = 0; i < times; ++i) {
        const auto start = Clock::now();
        run();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

/// The median of samples_ms().
inline double median_ms(int times, const std::function<void()> &run) {
    const std::vector<double> samples = samples_ms(times, run);
    return samples[samples.size() / 2];
}

} // namespace quorvello::bench
