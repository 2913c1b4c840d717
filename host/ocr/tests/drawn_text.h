#pragma once

#include "engine/ocr/raster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvello::host::ocr::testing {

using Bytes = std::vector<std::uint8_t>;

enum class Background { White, Transparent };

/// `text` laid out by pango in `font` (for example "DejaVu Sans 20"), wrapped at the picture's
/// width less a margin, drawn in black by cairo on a picture of the given size.
quorvello::ocr::Raster draw_text(const std::string &text, const std::string &font,
                                 std::uint32_t width, std::uint32_t height, Background background);

/// The raster as an RGBA PNG file (libpng).
Bytes png_of(const quorvello::ocr::Raster &raster);

/// The raster as a JPEG file (libjpeg-turbo, quality 95) carrying an EXIF APP1 segment with
/// this orientation.
Bytes jpeg_with_orientation(const quorvello::ocr::Raster &raster, int orientation);

/// Character error rate of `recognized` against `drawn`: the edit distance between the two,
/// counted in code points with all white space removed, over the length of `drawn`. (The
/// engine separates Chinese characters with spaces, which is not an error in the text.)
double character_error_rate(const std::string &recognized, const std::string &drawn);

/// What the `tesseract` command prints for the PNG file at `path` with OMP_THREAD_LIMIT=1,
/// `--oem 1` and the languages `language` ("eng" or "eng+chi_sim").
std::string tesseract_command_text(const std::string &path, const std::string &language);

} // namespace quorvello::host::ocr::testing
