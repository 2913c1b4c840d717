#include "host/commands/command_list.h"

#include <cctype>
#include <set>
#include <string_view>

namespace quorvello::host::commands {
namespace {

/// The page-side type of an argument, as the bridge hands it over.
std::string_view argument_typescript(channel::ArgumentType type) {
    using channel::ArgumentType;
    switch (type) {
    case ArgumentType::String:
        return "string";
    case ArgumentType::Boolean:
        return "boolean";
    case ArgumentType::UnsignedInteger:
        return "number";
    case ArgumentType::Bytes:
        return "Uint8Array";
    case ArgumentType::Object:
        return "Record<string, unknown>";
    case ArgumentType::StringArray:
        return "string[]";
    case ArgumentType::NullableString:
        return "string | null";
    }
    return "unknown";
}

std::string arguments_typescript(const std::vector<channel::ArgumentSpec> &arguments) {
    if (arguments.empty()) {
        return "Record<string, never>";
    }
    std::string text = "{ ";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const channel::ArgumentSpec &spec = arguments[i];
        const std::string_view type =
            spec.shape.empty() ? argument_typescript(spec.type) : spec.shape;
        text += std::string(i == 0 ? "" : "; ") + std::string(spec.name) +
                (spec.optional ? "?: " : ": ") + std::string(type);
    }
    return text + " }";
}

/// Adds the capitalised words of a declared type that TypeScript does not define itself.
void add_named_shapes(std::string_view type, std::set<std::string> &names) {
    static const std::set<std::string, std::less<>> kBuiltIn = {"Array", "Record", "Uint8Array"};
    for (std::size_t i = 0; i < type.size();) {
        if (!std::isalpha(static_cast<unsigned char>(type[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < type.size() &&
               (std::isalnum(static_cast<unsigned char>(type[end])) || type[end] == '_')) {
            ++end;
        }
        const std::string_view word = type.substr(i, end - i);
        if (std::isupper(static_cast<unsigned char>(word.front())) && !kBuiltIn.contains(word)) {
            names.emplace(word);
        }
        i = end;
    }
}

/// The names the results and shaped arguments use that TypeScript does not define itself;
/// they are the page's own shapes, declared in `ui/lib/host.ts`.
std::set<std::string> named_shapes(const std::vector<channel::Command> &commands) {
    std::set<std::string> names;
    for (const channel::Command &command : commands) {
        add_named_shapes(command.result, names);
        for (const channel::ArgumentSpec &spec : command.arguments) {
            add_named_shapes(spec.shape, names);
        }
    }
    return names;
}

} // namespace

std::string command_list_typescript(const std::vector<channel::Command> &commands) {
    std::string text =
        "// Generated from the host's command table (host/commands/); do not edit.\n"
        "// Regenerate: build/host/quorvello_command_list > ui/lib/host-commands.ts\n";
    const std::set<std::string> shapes = named_shapes(commands);
    if (!shapes.empty()) {
        text += "import type { ";
        bool first = true;
        for (const std::string &shape : shapes) {
            text += (first ? "" : ", ") + shape;
            first = false;
        }
        text += " } from \"./host\";\n";
    }
    text += "\n/** Each host command with its arguments and result, declared once. */\n"
            "export interface HostCommands {\n";
    for (const channel::Command &command : commands) {
        text += "  " + std::string(command.name) +
                ": {\n    args: " + arguments_typescript(command.arguments) + ";\n    result: " +
                std::string(command.result.empty() ? "unknown" : command.result) + ";\n  };\n";
    }
    return text + "}\n";
}

} // namespace quorvello::host::commands
