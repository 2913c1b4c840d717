/*
 * Serves embedded assets from a map of path to Brotli bytes and their decoded size. Both exact and
 * serve find an entry and pass it to decompress, which decodes it into a buffer of the recorded
 * size and picks a MIME type. The constructor fills the map, and every other method is const and
 * only reads it.
 */
#include "host/assets/asset_table.h"

#include "host/assets/mime.h"

#include <brotli/decode.h>

namespace quorvello::host::assets {

AssetTable::AssetTable(std::map<std::string, Packed, std::less<>> entries)
    : m_entries(std::move(entries)) {}

bool AssetTable::contains(std::string_view path) const {
    return m_entries.contains(path);
}

// Only the decoded bytes are kept; the MIME type and the HTML flag are dropped.
std::optional<std::string> AssetTable::exact(std::string_view path) const {
    const auto found = m_entries.find(path);
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    auto response = decompress(found->first, found->second);
    if (!response) {
        return std::nullopt;
    }
    return std::move(response->bytes);
}

std::optional<AssetResponse> AssetTable::serve(std::string_view path) const {
    // Candidates are tried in order. For example, "/about" tries "/about", then "/about.html",
    // then "/index.html". A match that fails to decode returns nullopt without trying the later
    // candidates.
    for (const std::string &candidate :
         {std::string(path), std::string(path) + ".html", std::string("/index.html")}) {
        if (const auto found = m_entries.find(candidate); found != m_entries.end()) {
            return decompress(found->first, found->second);
        }
    }
    return std::nullopt;
}

std::optional<AssetResponse> AssetTable::decompress(const std::string &path,
                                                    const Packed &packed) const {
    AssetResponse response;
    response.path = path;
    response.bytes.resize(packed.size);
    // Goes in as the buffer's capacity and comes back as the number of bytes actually written.
    std::size_t decoded_size = packed.size;
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(packed.compressed.size(), packed.compressed.data(), &decoded_size,
                                reinterpret_cast<uint8_t *>(response.bytes.data()));
    // Output that is shorter than the recorded size also counts as a failure.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != packed.size) {
        return std::nullopt;
    }
    response.mime_type = mime_type_for(path, response.bytes);
    // HTML has no content signature, so this becomes true only through the "html" or "htm"
    // extensions.
    response.is_html = response.mime_type == "text/html";
    return response;
}

} // namespace quorvello::host::assets
