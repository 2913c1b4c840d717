#include "host/channel/dispatcher.h"
#include "host/commands/command_context.h"
#include "host/commands/command_list.h"
#include "platform/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quorvello::host::commands {
namespace {

using channel::ArgumentSpec;
using channel::ArgumentType;

channel::Command declared(std::string_view name, std::vector<ArgumentSpec> arguments,
                          std::string_view result) {
    return {.name = name,
            .runs = channel::Runs::Direct,
            .arguments = std::move(arguments),
            .result = result,
            .run = [](const channel::Arguments &) -> channel::CommandResult { return nullptr; }};
}

std::string read_source_file(const char *relative) {
    std::ifstream file(std::string(QUORVELLO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class RealCommandTable : public testing::Test {
protected:
    HostState m_state;
    platform::ScriptedDialogs m_dialogs{{}};
    CommandContext m_context{m_state, m_dialogs, [] {}};
    std::vector<channel::Command> m_table = command_table(m_context);
};

TEST_F(RealCommandTable, ThePageDeclarationIsGeneratedFromIt) {
    EXPECT_EQ(read_source_file(kCommandListPath), command_list_typescript(m_table))
        << "ui/lib/host-commands.ts differs from the command table; regenerate it with "
           "build/host/quorvello_command_list > ui/lib/host-commands.ts";
}

TEST_F(RealCommandTable, EveryCommandDeclaresItsResultAndHasItsOwnName) {
    for (const channel::Command &command : m_table) {
        EXPECT_FALSE(command.result.empty()) << command.name;
    }
    channel::WorkerPool pool{1};
    const auto dispatcher =
        channel::Dispatcher::create(std::move(m_table), pool, &m_state.conversions);
    EXPECT_TRUE(dispatcher.has_value()) << dispatcher.error();
}

TEST(CommandList, EachArgumentTypeHasItsPageType) {
    struct Case {
        ArgumentSpec argument;
        const char *declared;
    };
    const Case cases[] = {
        {{"a", ArgumentType::String}, "a: string"},
        {{"a", ArgumentType::Boolean}, "a: boolean"},
        {{"a", ArgumentType::UnsignedInteger}, "a: number"},
        {{"a", ArgumentType::Bytes}, "a: Uint8Array"},
        {{"a", ArgumentType::Object}, "a: Record<string, unknown>"},
        {{"a", ArgumentType::StringArray}, "a: string[]"},
        {{"a", ArgumentType::NullableString}, "a: string | null"},
        {{"a", ArgumentType::UnsignedInteger, true}, "a?: number"},
        {{"a", ArgumentType::Object, false, "ImportSource"}, "a: ImportSource"},
        {{"a", ArgumentType::Object, true, "ImportSource"}, "a?: ImportSource"},
    };
    for (const Case &c : cases) {
        const std::string text = command_list_typescript({declared("call", {c.argument}, "null")});
        EXPECT_NE(text.find(std::string("    args: { ") + c.declared + " };\n"), std::string::npos)
            << c.declared << "\n"
            << text;
    }
}

TEST(CommandList, WholeModuleForASmallTable) {
    const std::string text = command_list_typescript({
        declared("first_call", {}, "Shape | null"),
        declared("second_call",
                 {{"text", ArgumentType::String}, {"count", ArgumentType::UnsignedInteger, true}},
                 "Array<[string, Uint8Array | null]>"),
        declared("third_call", {}, "Other"),
    });
    EXPECT_EQ(text, "// Generated from the host's command table (host/commands/); do not edit.\n"
                    "// Regenerate: build/host/quorvello_command_list > ui/lib/host-commands.ts\n"
                    "import type { Other, Shape } from \"./host\";\n"
                    "\n"
                    "/** Each host command with its arguments and result, declared once. */\n"
                    "export interface HostCommands {\n"
                    "  first_call: {\n"
                    "    args: Record<string, never>;\n"
                    "    result: Shape | null;\n"
                    "  };\n"
                    "  second_call: {\n"
                    "    args: { text: string; count?: number };\n"
                    "    result: Array<[string, Uint8Array | null]>;\n"
                    "  };\n"
                    "  third_call: {\n"
                    "    args: Record<string, never>;\n"
                    "    result: Other;\n"
                    "  };\n"
                    "}\n");
}

TEST(CommandList, AShapedArgumentImportsItsShape) {
    const std::string text = command_list_typescript(
        {declared("call", {{"source", ArgumentType::Object, false, "Source"}}, "boolean")});
    EXPECT_NE(text.find("import type { Source } from \"./host\";\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    args: { source: Source };\n"), std::string::npos) << text;
}

TEST(CommandList, ResultsOfBuiltInTypesImportNothing) {
    const std::string text = command_list_typescript(
        {declared("call", {}, "Uint8Array | null"), declared("other", {}, "boolean")});
    EXPECT_EQ(text.find("import"), std::string::npos) << text;
}

} // namespace
} // namespace quorvello::host::commands
