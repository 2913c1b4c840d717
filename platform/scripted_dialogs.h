#pragma once

#include "platform/dialogs.h"

#include <cstddef>
#include <mutex>

namespace quorvello::platform {

/// The environment variable that names a dialog script and so switches dialogs to scripted mode.
inline constexpr const char *kTestDialogsVariable = "QUORVELLO_TEST_DIALOGS";

/// One scripted answer: the kind of dialog expected and what it returns.
struct ScriptedAnswer {
    DialogKind kind;
    DialogChoice choice;
};

/// Reads a dialog script: a JSON array of {"dialog": kind word, "answer": path | [paths] | null}.
/// Paths must be absolute; "open-multiple" takes a non-empty array (or one path), the other
/// kinds one path. Error = one sentence naming the file and the fault.
std::expected<std::vector<ScriptedAnswer>, std::string>
read_dialog_script(const std::filesystem::path &file);

/// Parses the text of a dialog script; `source` names it in error sentences.
std::expected<std::vector<ScriptedAnswer>, std::string>
parse_dialog_script(std::string_view text, std::string_view source);

/// Answers dialogs from a script, in order, without showing any window. A dialog of another
/// kind than the next answer expects, or one asked for after the script is used up, fails
/// loudly: the sentence goes to standard error and is returned as the error. Thread-safe.
class ScriptedDialogs final : public Dialogs {
public:
    explicit ScriptedDialogs(std::vector<ScriptedAnswer> answers);
    /// A provider whose script could not be read: every dialog fails with `load_error`.
    static std::unique_ptr<ScriptedDialogs> failing(std::string load_error);
    /// Reads the script file; an unreadable script gives a provider that always fails.
    static std::unique_ptr<ScriptedDialogs> from_file(const std::filesystem::path &file);

    std::expected<DialogChoice, std::string> show(const DialogRequest &request) override;

    /// How many answers have not been used yet.
    std::size_t remaining() const;

private:
    ScriptedDialogs(std::vector<ScriptedAnswer> answers, std::string load_error);
    std::expected<DialogChoice, std::string> fail(std::string sentence) const;

    mutable std::mutex m_mutex;
    std::vector<ScriptedAnswer> m_answers;
    std::size_t m_next = 0;
    std::string m_load_error;
};

} // namespace quorvello::platform
