/*
 * Runs `convert_html` through the dispatcher on a table of HTML and mode pairs, checking each
 * answer's JSON text or error sentence, and checks that malformed arguments are refused before the
 * command runs.
 */
#include "host/tests/dispatched_commands.h"

namespace quorvello::host::commands {
namespace {

using nlohmann::json;

/// `convert_html` through the real dispatcher and worker pool.
class PasteCommands : public DispatchedCommands {
protected:
    PasteCommands() : DispatchedCommands(paste_commands, 1) {}

    channel::CommandResult call(const json &arguments) {
        return DispatchedCommands::call("convert_html", arguments);
    }
};

// Folds success and failure into one string, the JSON dump or the error after "(error) ", so every
// row of the table has a single expected column.
std::string answer_of(const channel::CommandResult &result) {
    return result ? result->dump() : "(error) " + result.error();
}

TEST_F(PasteCommands, ConvertHtml) {
    // 120 nested unclosed divs: import refuses this depth, while paste still turns the bold text
    // after it into Markdown.
    std::string deep;
    for (int i = 0; i < 120; ++i) {
        deep += "<div>";
    }
    const std::vector<std::pair<json, std::string>> cases{
        {{{"html", "<h2>T</h2><p>a <b>b</b></p>"}, {"mode", "paste"}}, R"("## T\n\na **b**")"},
        {{{"html", "<p>only text</p>"}, {"mode", "paste"}}, "null"},
        {{{"html", ""}, {"mode", "paste"}}, "null"},
        {{{"html", "<p>only text</p>"}, {"mode", "import"}}, R"("only text")"},
        {{{"html", ""}, {"mode", "import"}}, R"("")"},
        {{{"html", deep}, {"mode", "import"}},
         "(error) This HTML document is too complex to import."},
        {{{"html", deep + "<b>x</b>"}, {"mode", "paste"}}, R"("**x**")"},
        {{{"html", std::string(500'001, 'a')}, {"mode", "import"}},
         "(error) Import supports files up to 500 kB."},
        {{{"html", "<b>" + std::string(500'000, 'a') + "</b>"}, {"mode", "paste"}}, "null"},
        {{{"html", "<b>x</b>"}, {"mode", "Paste"}}, "(error) Choose paste or import mode."},
    };
    for (const auto &[arguments, expected] : cases) {
        // The dump is cut to 80 characters so the 500,001-character row does not flood the failure
        // message.
        EXPECT_EQ(answer_of(call(arguments)), expected) << arguments.dump().substr(0, 80);
    }
}

TEST_F(PasteCommands, ArgumentsAreCheckedBeforeRunning) {
    // One call lacks `mode`, one has a number for `html`, one names `text` instead of `html`; each
    // must fail.
    EXPECT_FALSE(call({{"html", "<b>x</b>"}}).has_value());
    EXPECT_FALSE(call({{"html", 5}, {"mode", "paste"}}).has_value());
    EXPECT_FALSE(call({{"text", "<b>x</b>"}, {"mode", "paste"}}).has_value());
}

} // namespace
} // namespace quorvello::host::commands
