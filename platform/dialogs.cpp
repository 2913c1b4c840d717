/*
 * Names dialog kinds for dialog scripts and picks a dialog provider, scripted when the test
 * variable is set and native otherwise.
 */
#include "platform/dialogs.h"

#include "platform/linux/native_dialogs.h"
#include "platform/scripted_dialogs.h"

#include <cstdlib>

namespace quorvello::platform {

std::string_view dialog_kind_name(DialogKind kind) {
    switch (kind) {
    case DialogKind::Open:
        return "open";
    case DialogKind::OpenMultiple:
        return "open-multiple";
    case DialogKind::Save:
        return "save";
    case DialogKind::Folder:
        return "folder";
    }
    // Reached only for a value outside the four enumerators, since every case returns.
    return "unknown";
}

std::unique_ptr<Dialogs> make_dialogs(GtkWindow *parent) {
    const char *script = std::getenv(kTestDialogsVariable);
    // Any set value, even an empty one, selects the scripted provider.
    if (script != nullptr) {
        return ScriptedDialogs::from_file(script);
    }
    return std::make_unique<NativeDialogs>(parent);
}

} // namespace quorvello::platform
