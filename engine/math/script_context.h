#pragma once

#include "platform/memory/gobject_ptr.h"

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

using JSCContext = struct _JSCContext;
using JSCVirtualMachine = struct _JSCVirtualMachine;
using JSCValue = struct _JSCValue;

namespace quorvello::math {

/// Longest time one call into a script may run before it is stopped, in milliseconds. It lies
/// well above the time the typesetter needs to load, and far above any sane equation.
inline constexpr unsigned kScriptTimeLimitMs = 1500;

/// Sets the process-wide JavaScriptCore options the typesetter relies on (the watchdog that
/// stops runaway calls, no FTL compiler). JavaScriptCore accepts options only before its first
/// virtual machine exists, anywhere in the process: a program that also uses JavaScriptCore
/// elsewhere (a web view) must call this first, before that use. Idempotent and thread-safe;
/// the typesetter calls it itself before it creates its first machine.
void prepare_javascript_engine();

/// Why a script call failed.
struct ScriptError {
    enum class Kind {
        Thrown,     ///< the script threw (a TeX error has the name "TexError")
        Terminated, ///< the watchdog stopped it
        BadResult,  ///< it returned something other than a string
    };
    Kind kind = Kind::Thrown;
    std::string name;
    std::string message;
};

/// One JavaScriptCore virtual machine with one context, owned by the thread that made it:
/// every call, and destruction, must happen on that thread.
class ScriptContext {
public:
    ScriptContext();
    ScriptContext(const ScriptContext &) = delete;
    ScriptContext &operator=(const ScriptContext &) = delete;

    /// Runs `script` (UTF-8 source) in the global scope.
    [[nodiscard]] std::expected<void, ScriptError> evaluate(std::string_view script);

    /// Calls the method `method` of the global object `object` with string, boolean and number
    /// arguments and returns its string result (the exact bytes, embedded NULs included).
    struct Argument {
        enum class Kind { Text, Boolean, Number } kind;
        std::string_view text;
        bool boolean = false;
        double number = 0;
    };
    [[nodiscard]] std::expected<std::string, ScriptError>
    call(std::string_view object, std::string_view method, std::span<const Argument> arguments);

private:
    using ValuePtr = platform::GObjectPtr<JSCValue>;
    [[nodiscard]] ScriptError take_exception();
    [[nodiscard]] ValuePtr make_argument(const Argument &argument);

    platform::GObjectPtr<JSCVirtualMachine> m_machine;
    platform::GObjectPtr<JSCContext> m_context;
};

} // namespace quorvello::math
