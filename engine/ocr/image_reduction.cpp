#include "engine/ocr/image_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quorvello::ocr {
namespace {

/// Which source pixels one target pixel covers along one axis, and how much of each.
struct Span {
    std::size_t first = 0;
    std::vector<float> weights;
};

/// The area filter along one axis: target pixel i covers source [i·s, (i+1)·s) with
/// s = source / target ≥ 1; every weight is the overlap divided by s, so each span sums to 1.
std::vector<Span> area_spans(std::uint32_t source, std::uint32_t target) {
    std::vector<Span> spans(target);
    const double scale = static_cast<double>(source) / target;
    for (std::uint32_t i = 0; i < target; ++i) {
        const double begin = i * scale;
        const double end = std::min<double>(source, (i + 1) * scale);
        Span &span = spans[i];
        span.first = static_cast<std::size_t>(begin);
        for (std::size_t j = span.first; static_cast<double>(j) < end; ++j) {
            const double overlap =
                std::min<double>(end, static_cast<double>(j + 1)) - std::max<double>(begin, j);
            span.weights.push_back(static_cast<float>(overlap / scale));
        }
    }
    return spans;
}

/// One source row drawn onto white, as floats (r, g, b per pixel).
void flatten_row(const Raster &raster, std::size_t y, std::vector<float> &out) {
    const std::uint8_t *pixel = raster.rgba.data() + y * raster.width * 4;
    for (std::size_t x = 0; x < raster.width; ++x, pixel += 4) {
        const float alpha = pixel[3] / 255.0f;
        for (std::size_t c = 0; c < 3; ++c) {
            out[x * 3 + c] = pixel[c] * alpha + 255.0f * (1.0f - alpha);
        }
    }
}

void reduce_row(const std::vector<float> &row, const std::vector<Span> &columns,
                std::vector<float> &out) {
    for (std::size_t x = 0; x < columns.size(); ++x) {
        float sum[3] = {0, 0, 0};
        const Span &span = columns[x];
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            const float *source = row.data() + (span.first + k) * 3;
            for (std::size_t c = 0; c < 3; ++c) {
                sum[c] += source[c] * span.weights[k];
            }
        }
        std::copy_n(sum, 3, out.begin() + static_cast<std::ptrdiff_t>(x * 3));
    }
}

std::uint8_t to_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

PixelSize reduced_size(std::uint32_t width, std::uint32_t height) {
    const double pixels = static_cast<double>(width) * height;
    const double factor = std::min(1.0, std::sqrt(kRecognitionPixels / pixels));
    const auto side = [factor](std::uint32_t length) {
        return static_cast<std::uint32_t>(std::max(1.0, std::round(length * factor)));
    };
    return {side(width), side(height)};
}

RgbImage flatten_on_white(const Raster &raster, PixelSize size) {
    RgbImage image;
    image.width = size.width;
    image.height = size.height;
    image.rgb.resize(std::size_t{size.width} * size.height * 3);
    const std::vector<Span> columns = area_spans(raster.width, size.width);
    const std::vector<Span> rows = area_spans(raster.height, size.height);
    std::vector<float> source_row(std::size_t{raster.width} * 3);
    std::vector<float> reduced(std::size_t{size.width} * 3);
    std::vector<float> sum(reduced.size());
    // A source row is reduced at most twice (when it straddles two target rows); keeping the
    // last one saves that second pass.
    std::size_t cached = SIZE_MAX;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const Span &span = rows[y];
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            const std::size_t source = span.first + k;
            if (source != cached) {
                flatten_row(raster, source, source_row);
                reduce_row(source_row, columns, reduced);
                cached = source;
            }
            for (std::size_t i = 0; i < sum.size(); ++i) {
                sum[i] += reduced[i] * span.weights[k];
            }
        }
        std::uint8_t *out = image.rgb.data() + y * sum.size();
        for (std::size_t i = 0; i < sum.size(); ++i) {
            out[i] = to_byte(sum[i]);
        }
    }
    return image;
}

} // namespace quorvello::ocr
