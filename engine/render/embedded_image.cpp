#include "engine/render/embedded_image.h"

#include "engine/render/image_header.h"
#include "engine/text/base64.h"

#include <array>
#include <cstdint>

namespace quorvello::render {
namespace {

constexpr std::string_view kDataPrefix = "data:image/";
constexpr std::string_view kBase64Marker = ";base64,";

struct DataUrl {
    ImageFormat declared;
    std::string_view payload;
};

/// 1 for the letters a data URL's Base64 payload may hold (padding included), else 0.
constexpr std::array<std::uint8_t, 256> kUrlLetters = [] {
    std::array<std::uint8_t, 256> letters{};
    for (const char c :
         std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")) {
        letters[static_cast<unsigned char>(c)] = 1;
    }
    return letters;
}();

/// Whether every letter of `payload` may stand in a Base64 payload; one test after the loop,
/// so that a megabyte-long payload is checked without a branch per letter.
bool in_url_alphabet(std::string_view payload) {
    std::uint8_t all = 1;
    for (const char c : payload) {
        all &= kUrlLetters[static_cast<unsigned char>(c)];
    }
    return all == 1;
}

/// Splits `data:image/(png|jpeg);base64,<payload>`; nothing unless the whole source matches.
std::optional<DataUrl> parse_data_url(std::string_view source) {
    if (!source.starts_with(kDataPrefix)) {
        return std::nullopt;
    }
    source.remove_prefix(kDataPrefix.size());
    ImageFormat declared = ImageFormat::Png;
    if (source.starts_with("png")) {
        source.remove_prefix(3);
    } else if (source.starts_with("jpeg")) {
        declared = ImageFormat::Jpeg;
        source.remove_prefix(4);
    } else {
        return std::nullopt;
    }
    if (!source.starts_with(kBase64Marker)) {
        return std::nullopt;
    }
    source.remove_prefix(kBase64Marker.size());
    if (source.empty()) {
        return std::nullopt;
    }
    if (!in_url_alphabet(source)) {
        return std::nullopt;
    }
    return DataUrl{declared, source};
}

bool within_pixel_limits(const ImageHeader &header) {
    if (header.width == 0 || header.height == 0) {
        return false;
    }
    if (header.width > kMaxImageSide || header.height > kMaxImageSide) {
        return false;
    }
    return std::uint64_t{header.width} * header.height <= kMaxImagePixels;
}

/// Base64 letters decoded first when looking for a picture's header: PNG, WebP and BMP
/// headers and most JPEG frame headers lie in the first 3 KiB of the picture.
constexpr std::size_t kHeaderLetters = 4096;

std::optional<ImageHeader> header_of(const std::string &bytes) {
    return read_image_header({reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()});
}

/// The header of the picture in a valid Base64 `payload`. A header read from the first bytes
/// is the one the whole picture gives, so the whole payload is decoded only when the first
/// bytes do not hold it (a JPEG with large metadata before its frame header, a bad picture).
std::optional<ImageHeader> payload_header(std::string_view payload) {
    // Past its first 4096 letters a valid payload has no padding before them.
    if (payload.size() > kHeaderLetters + 2) {
        const auto first =
            text::decode_base64(payload.substr(0, kHeaderLetters), text::Base64Ending::Padded);
        if (first) {
            if (auto header = header_of(*first)) {
                return header;
            }
        }
    }
    const auto bytes = text::decode_base64(payload, text::Base64Ending::Forgiving);
    return bytes ? header_of(*bytes) : std::nullopt;
}

} // namespace

std::expected<std::optional<ImageSize>, Error> check_embedded_image(std::string_view source) {
    const auto url = parse_data_url(source);
    if (!url) {
        return std::optional<ImageSize>{};
    }
    if (url->payload.size() > kMaxImagePayloadChars) {
        return std::unexpected(Error{"An embedded image exceeds the PDF image limit."});
    }
    if (!text::is_base64(url->payload, text::Base64Ending::Forgiving)) {
        return std::unexpected(Error{"An embedded image is invalid."});
    }
    const auto header = payload_header(url->payload);
    if (!header) {
        return std::unexpected(Error{"An embedded image could not be read."});
    }
    if (!within_pixel_limits(*header)) {
        return std::unexpected(Error{"An embedded image exceeds the PDF pixel limit."});
    }
    if (header->format != url->declared) {
        return std::unexpected(Error{"The embedded image type does not match its contents."});
    }
    return std::optional<ImageSize>{ImageSize{header->width, header->height}};
}

} // namespace quorvello::render
