/*
 * Builds the AppContext on a thread of its own with a larger stack, and blocks until that thread
 * ends. build runs on the new thread and leaves either a context or an error text in the shared
 * BuildJob. build_app_context reads the job only after the join. Exceptions are caught inside the
 * thread and kept as text.
 */
#include "host/app_context.h"

#include "engine/math/script_asset.h"

#include <pthread.h>

#include <optional>

namespace quorvello::host {
namespace {

// 8u << 20 is 8,388,608 bytes, which is 8 MiB.
constexpr std::size_t kContextStackSize = 8u << 20;

// Lives on the caller's stack and is filled by the thread, so the join must come before any read.
struct BuildJob {
    std::optional<AppContext> context;
    std::string error;
};

void *build(void *data) {
    auto &job = *static_cast<BuildJob *>(data);
    try {
        auto assets = assets::AssetTable::linked();
        if (!assets.contains("/index.html")) {
            job.error = "The embedded entry page is missing.";
            return nullptr;
        }
        // Only the script is kept now; each worker thread loads it on its first equation.
        std::unique_ptr<commands::PreviewTypesetter> preview_typesetter;
        // Checked first because serve would otherwise answer the entry page for a missing bundle.
        // Without the bundle the pointer stays null, and the context is still built.
        if (assets.contains(math::kScriptAssetPath)) {
            if (auto bundle = assets.serve(math::kScriptAssetPath)) {
                preview_typesetter =
                    std::make_unique<commands::PreviewTypesetter>(std::move(bundle->bytes));
            }
        }
        job.context.emplace(AppContext{std::move(assets), std::move(preview_typesetter)});
    } catch (const std::exception &failure) {
        // A failure with an empty message leaves error empty, and the generic sentence is reported
        // instead.
        job.error = failure.what();
    }
    return nullptr;
}

} // namespace

std::expected<AppContext, std::string> build_app_context() {
    BuildJob job;
    pthread_attr_t attributes;
    pthread_t thread;
    // The && chain stops at the first step that fails, and no thread is created after that.
    const bool created = pthread_attr_init(&attributes) == 0 &&
                         pthread_attr_setstacksize(&attributes, kContextStackSize) == 0 &&
                         pthread_create(&thread, &attributes, build, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!created) {
        return std::unexpected("unable to create thread with 8MiB stack");
    }
    // The join keeps job alive until the thread has finished writing it.
    pthread_join(thread, nullptr);
    if (!job.context) {
        return std::unexpected(job.error.empty() ? "The app could not be set up." : job.error);
    }
    return std::move(*job.context);
}

} // namespace quorvello::host
