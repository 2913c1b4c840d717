/*
 * Turns a JSON dialog script into a list of expected dialogs with their answers, then plays that
 * list back through the Dialogs interface without showing any window. Parsing runs top-down:
 * parse_dialog_script checks that the document is an array, parse_answer checks each entry's shape
 * and kind word, parse_choice shapes the answer by kind, and absolute_path checks each path. The
 * first fault stops the whole parse, and its sentence names the entry index and the source.
 * ScriptedDialogs then hands out answers strictly in order under one mutex, and reports each
 * failure both on standard error and as the returned error.
 */
#include "platform/scripted_dialogs.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

namespace quorvello::platform {
namespace {

// Compares the word against dialog_kind_name for each of the four kinds, so the accepted words are
// exactly the names that function gives; any other word, an empty one included, yields nullopt.
std::optional<DialogKind> kind_from_word(std::string_view word) {
    for (DialogKind kind :
         {DialogKind::Open, DialogKind::OpenMultiple, DialogKind::Save, DialogKind::Folder}) {
        if (dialog_kind_name(kind) == word) {
            return kind;
        }
    }
    return std::nullopt;
}

// A number or object fails with the first sentence and a relative path such as "notes.md" with the
// second, both prefixed by `where`.
std::expected<std::filesystem::path, std::string> absolute_path(const nlohmann::json &value,
                                                                const std::string &where) {
    if (!value.is_string()) {
        return std::unexpected(where + " has a path that is not a string.");
    }
    std::filesystem::path path(value.get<std::string>());
    if (!path.is_absolute()) {
        return std::unexpected(where + " has a path that is not absolute.");
    }
    return path;
}

// Null gives an empty DialogChoice for any kind. An array is allowed only for OpenMultiple and
// must not be empty. A single string becomes a one-element list, which OpenMultiple also accepts.
// For example, ["/a", "b"] fails on "b" and keeps nothing of "/a".
std::expected<DialogChoice, std::string> parse_choice(DialogKind kind, const nlohmann::json &answer,
                                                      const std::string &where) {
    if (answer.is_null()) {
        return DialogChoice{};
    }
    std::vector<std::filesystem::path> paths;
    if (answer.is_array()) {
        if (kind != DialogKind::OpenMultiple) {
            return std::unexpected(where + " gives several paths to a dialog that returns one.");
        }
        if (answer.empty()) {
            return std::unexpected(where + " gives an empty list of paths.");
        }
        for (const auto &item : answer) {
            auto path = absolute_path(item, where);
            if (!path) {
                return std::unexpected(path.error());
            }
            paths.push_back(std::move(*path));
        }
        return DialogChoice{std::move(paths)};
    }
    auto path = absolute_path(answer, where);
    if (!path) {
        return std::unexpected(path.error());
    }
    paths.push_back(std::move(*path));
    return DialogChoice{std::move(paths)};
}

std::expected<ScriptedAnswer, std::string> parse_answer(const nlohmann::json &entry,
                                                        const std::string &where) {
    // Only "dialog" and "answer" are read, so extra keys in an entry are ignored.
    if (!entry.is_object() || !entry.contains("dialog") || !entry.contains("answer")) {
        return std::unexpected(where + " is not an object with \"dialog\" and \"answer\".");
    }
    const auto &word = entry.at("dialog");
    // A kind that is not a string, such as 3, fails the same way as an unknown word.
    auto kind = word.is_string() ? kind_from_word(word.get<std::string>()) : std::nullopt;
    if (!kind) {
        return std::unexpected(where + " names an unknown dialog kind.");
    }
    auto choice = parse_choice(*kind, entry.at("answer"), where);
    if (!choice) {
        return std::unexpected(choice.error());
    }
    return ScriptedAnswer{*kind, std::move(*choice)};
}

} // namespace

std::expected<std::vector<ScriptedAnswer>, std::string>
parse_dialog_script(std::string_view text, std::string_view source) {
    const std::string name(source);
    // Parsing with exceptions off: invalid JSON yields a discarded value instead of throwing, and
    // that value is checked next.
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        return std::unexpected("The dialog script " + name + " is not valid JSON.");
    }
    if (!document.is_array()) {
        return std::unexpected("The dialog script " + name + " is not a JSON array.");
    }
    std::vector<ScriptedAnswer> answers;
    // Entries are numbered from 0 in error sentences, so a fault in the third entry reports Entry
    // 2. No partial list is ever returned.
    for (std::size_t index = 0; index < document.size(); ++index) {
        auto answer = parse_answer(document[index], "Entry " + std::to_string(index) +
                                                        " of the dialog script " + name);
        if (!answer) {
            return std::unexpected(answer.error());
        }
        answers.push_back(std::move(*answer));
    }
    return answers;
}

std::expected<std::vector<ScriptedAnswer>, std::string>
read_dialog_script(const std::filesystem::path &file) {
    // The file is read whole and in binary mode, so the parser gets its bytes unchanged; a missing
    // or unreadable file fails before any parsing.
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::unexpected("The dialog script " + file.string() + " cannot be read.");
    }
    std::ostringstream text;
    text << stream.rdbuf();
    return parse_dialog_script(text.str(), file.string());
}

ScriptedDialogs::ScriptedDialogs(std::vector<ScriptedAnswer> answers)
    : ScriptedDialogs(std::move(answers), std::string{}) {}

ScriptedDialogs::ScriptedDialogs(std::vector<ScriptedAnswer> answers, std::string load_error)
    : m_answers(std::move(answers)), m_load_error(std::move(load_error)) {}

std::unique_ptr<ScriptedDialogs> ScriptedDialogs::failing(std::string load_error) {
    // Uses new directly because the two-argument constructor is private and make_unique cannot
    // reach it.
    return std::unique_ptr<ScriptedDialogs>(new ScriptedDialogs({}, std::move(load_error)));
}

std::unique_ptr<ScriptedDialogs> ScriptedDialogs::from_file(const std::filesystem::path &file) {
    auto answers = read_dialog_script(file);
    if (!answers) {
        // Said once now, and again by every dialog, so a broken script cannot go unnoticed.
        std::cerr << "quorvello: " << answers.error() << '\n';
        return failing(answers.error());
    }
    return std::make_unique<ScriptedDialogs>(std::move(*answers));
}

std::expected<DialogChoice, std::string> ScriptedDialogs::show(const DialogRequest &request) {
    std::lock_guard lock(m_mutex);
    // A load error blocks every dialog before any answer is looked at, so a failing provider
    // consumes nothing and repeats its error on each call.
    if (!m_load_error.empty()) {
        return fail(m_load_error);
    }
    const std::string asked(dialog_kind_name(request.kind));
    // With three answers, the fourth show fails. Every later call fails too, because m_next stays
    // at 3.
    if (m_next >= m_answers.size()) {
        return fail("The dialog script has no answer left for the " + asked + " dialog.");
    }
    const ScriptedAnswer &answer = m_answers[m_next];
    // A kind mismatch fails without advancing m_next, so the same answer stays next for a later
    // dialog of its kind.
    if (answer.kind != request.kind) {
        return fail("The dialog script's next answer is for the " +
                    std::string(dialog_kind_name(answer.kind)) + " dialog, but the " + asked +
                    " dialog was shown.");
    }
    ++m_next;
    // Returns a copy of the stored choice; the entry stays in m_answers.
    return answer.choice;
}

std::size_t ScriptedDialogs::remaining() const {
    std::lock_guard lock(m_mutex);
    // Cannot underflow: m_next only grows in show, and only while it is below the size.
    return m_answers.size() - m_next;
}

// The log and the caller get the same sentence.
std::expected<DialogChoice, std::string> ScriptedDialogs::fail(std::string sentence) const {
    std::cerr << "quorvello: " << sentence << '\n';
    return std::unexpected(std::move(sentence));
}

} // namespace quorvello::platform
