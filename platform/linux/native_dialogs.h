#pragma once

#include "platform/dialogs.h"

#include <thread>

namespace quorvello::platform {

/// File dialogs of the desktop (GtkFileChooserNative, so a portal is used where one runs).
/// GTK is only touched on the GTK main thread (the one that constructed this provider): a
/// call from that thread runs the dialog at once in a nested loop; a call from any other
/// thread is queued on the default main context, which the host's main loop runs, and waits
/// for the answer.
class NativeDialogs final : public Dialogs {
public:
    /// Construct on the GTK main thread. `parent` may be null; it is not owned and must
    /// outlive this provider.
    explicit NativeDialogs(GtkWindow *parent);

    std::expected<DialogChoice, std::string> show(const DialogRequest &request) override;

private:
    GtkWindow *m_parent;
    std::thread::id m_main_thread;
};

} // namespace quorvello::platform
