#pragma once
// The generated index of the asset table (see tools/asset_pack).

#include <cstddef>
#include <cstdint>

namespace quorvello::host::assets {

/// One packed asset: its URL path and where its Brotli bytes sit in the linked blob.
struct AssetIndexEntry {
    const char *path;
    std::uint32_t offset;
    std::uint32_t compressed_size;
    std::uint32_t size;
};

/// Sorted by path; generated at build time.
extern const AssetIndexEntry kAssetIndex[];
extern const std::size_t kAssetCount;

} // namespace quorvello::host::assets

extern "C" {
/// Start and end of the Brotli blob pulled in by the generated assets.S (.incbin).
extern const unsigned char quorvello_asset_blob[];
extern const unsigned char quorvello_asset_blob_end[];
}
