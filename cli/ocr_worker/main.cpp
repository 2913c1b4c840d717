// quorvello-ocr-worker: one text recognition per process, started by the app and by
// `quorvello convert` from the folder of their own binary. It links only the recognition
// engine and the asset table of its models, so its start costs no more than the engine's.
#include "cli/ocr_worker/ocr_worker_cli.h"
#include "host/assets/asset_index.h"
#include "host/assets/asset_table.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

/// Drops the pages of the compressed models that decompression brought in: they are never
/// read again, and while the engine recognises they would only add to the peak memory.
void release_packed_models() {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(quorvello_asset_blob) + page - 1) / page;
    const auto end = reinterpret_cast<std::uintptr_t>(quorvello_asset_blob_end) / page;
    if (end > begin) {
        ::madvise(reinterpret_cast<void *>(begin * page), (end - begin) * page, MADV_DONTNEED);
    }
}

} // namespace

int main() {
    const auto table = quorvello::host::assets::AssetTable::linked();
    return quorvello::ocr_worker::run_ocr_worker([&table](std::string_view path) {
        auto bytes = table.exact(path);
        release_packed_models();
        return bytes;
    });
}
