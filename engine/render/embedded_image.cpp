#include "engine/render/embedded_image.h"

#include "engine/render/image_header.h"
#include "engine/text/base64.h"

namespace quorvello::render {
namespace {

constexpr std::string_view kDataPrefix = "data:image/";
constexpr std::string_view kBase64Marker = ";base64,";

struct DataUrl {
    ImageFormat declared;
    std::string_view payload;
};

bool in_url_alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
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
    for (const char c : source) {
        if (!in_url_alphabet(c)) {
            return std::nullopt;
        }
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

} // namespace

std::expected<std::optional<ImageSize>, Error> check_embedded_image(std::string_view source) {
    const auto url = parse_data_url(source);
    if (!url) {
        return std::optional<ImageSize>{};
    }
    if (url->payload.size() > kMaxImagePayloadChars) {
        return std::unexpected(Error{"An embedded image exceeds the PDF image limit."});
    }
    const auto bytes = text::decode_base64(url->payload, text::Base64Ending::Forgiving);
    if (!bytes) {
        return std::unexpected(Error{"An embedded image is invalid."});
    }
    const auto header =
        read_image_header({reinterpret_cast<const std::uint8_t *>(bytes->data()), bytes->size()});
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
