#pragma once

#include "platform/dialogs.h"

namespace quorvello::platform {

/// File dialogs of the desktop (GtkFileChooserNative, so a portal is used where one runs).
/// GTK is only touched on the main thread: a call from another thread is handed to the
/// default main context, which the host's main loop runs, and waits for the answer.
class NativeDialogs final : public Dialogs {
public:
    /// `parent` may be null; it is not owned and must outlive this provider.
    explicit NativeDialogs(GtkWindow* parent);

    std::expected<DialogChoice, std::string> show(const DialogRequest& request) override;

private:
    GtkWindow* m_parent;
};

} // namespace quorvello::platform
