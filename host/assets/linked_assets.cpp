// The asset table linked into a program (built with its generated index).
#include "host/assets/asset_index.h"
#include "host/assets/asset_table.h"

namespace quorvello::host::assets {

AssetTable AssetTable::linked() {
    std::map<std::string, Packed, std::less<>> entries;
    for (std::size_t i = 0; i < kAssetCount; ++i) {
        const AssetIndexEntry &entry = kAssetIndex[i];
        entries.emplace(
            entry.path,
            Packed{{quorvello_asset_blob + entry.offset, entry.compressed_size}, entry.size});
    }
    return AssetTable(std::move(entries));
}

} // namespace quorvello::host::assets
