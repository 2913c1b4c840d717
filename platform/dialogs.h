#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Forward declaration so that users of the interface need no GTK headers.
typedef struct _GtkWindow GtkWindow;

namespace quorvello::platform {

/// One entry of a file dialog's type menu; extensions are written without dots ("md").
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

/// What a dialog asks for: one existing file, several, a file to write, or a folder.
enum class DialogKind { Open, OpenMultiple, Save, Folder };

/// Everything a caller can say about a dialog. `default_name` and `confirm_overwrite` are
/// only used by save dialogs.
struct DialogRequest {
    DialogKind kind;
    std::string title;
    std::vector<FileFilter> filters;
    std::string default_name;
    /// Whether a save dialog asks before an existing file is chosen. A caller whose write
    /// refuses existing names anyway turns it off, so the user is not asked a question whose
    /// answer changes nothing.
    bool confirm_overwrite = true;
};

/// nullopt = cancelled; otherwise one path (open, save, folder) or several (open_multiple).
using DialogChoice = std::optional<std::vector<std::filesystem::path>>;

/// A provider of file dialogs. Implementations are thread-safe.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// May be called from any thread; blocks until the user answers. Error = one sentence.
    /// A save dialog with `confirm_overwrite` has already confirmed the overwrite of an
    /// existing file.
    virtual std::expected<DialogChoice, std::string> show(const DialogRequest &request) = 0;
};

/// The lower-case word that names a kind in dialog scripts ("open", "open-multiple", ...).
std::string_view dialog_kind_name(DialogKind kind);

/// The scripted provider when QUORVELLO_TEST_DIALOGS is set, otherwise the native one.
/// `parent` may be null; when given it must outlive the returned provider.
/// Call it on the GTK main thread.
std::unique_ptr<Dialogs> make_dialogs(GtkWindow *parent);

} // namespace quorvello::platform
