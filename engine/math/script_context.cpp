/*
 * Wraps JavaScriptCore's GLib interface for the typesetter. `ScriptContext` owns one virtual
 * machine and one context. It runs scripts and invokes methods of global objects with string,
 * boolean or number arguments. Any exception left on the context is turned into a `ScriptError`
 * and cleared. Process-wide options are set once, before the first machine is created.
 */
#include "engine/math/script_context.h"

#include <jsc/jsc.h>

#include <mutex>
#include <vector>

namespace quorvello::math {
namespace {

// Constructing `std::string` from a null pointer is undefined, so null maps to the empty string
// here.
std::string text_or_empty(const char *text) {
    return text == nullptr ? std::string() : text;
}

struct BytesUnref {
    void operator()(GBytes *bytes) const noexcept { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

} // namespace

void prepare_javascript_engine() {
    static std::once_flag once;
    // `call_once` sets the options exactly once even when several threads make their first context
    // at the same time.
    std::call_once(once, [] {
        // The watchdog limit is given in milliseconds.
        jsc_options_set_uint("watchdog", kScriptTimeLimitMs);
        // The optimising tier costs more compile time than it saves for short calls, and it
        // competes for the same few cores when several threads typeset at once.
        jsc_options_set_boolean(JSC_OPTIONS_USE_FTL, FALSE);
    });
}

ScriptContext::ScriptContext() {
    // Options must be set before the machine is created; the context is then bound to that
    // machine. Members are destroyed in reverse order, so the context goes before the machine.
    prepare_javascript_engine();
    m_machine.reset(jsc_virtual_machine_new());
    m_context.reset(jsc_context_new_with_virtual_machine(m_machine.get()));
}

// Callers invoke this only after checking that an exception is present.
ScriptError ScriptContext::take_exception() {
    JSCException *exception = jsc_context_get_exception(m_context.get());
    ScriptError error;
    const char *name = jsc_exception_get_name(exception);
    const char *message = jsc_exception_get_message(exception);
    if (name == nullptr && message == nullptr) {
        // The watchdog's termination carries neither a name nor a message.
        error.kind = ScriptError::Kind::Terminated;
        error.message = "JavaScript execution terminated.";
    } else {
        error.name = text_or_empty(name);
        error.message = text_or_empty(message);
    }
    // The exception stays on the context until cleared and would fail every later call.
    jsc_context_clear_exception(m_context.get());
    return error;
}

std::expected<void, ScriptError> ScriptContext::evaluate(std::string_view script) {
    // The result is unused but is held so that its reference is released.
    const ValuePtr result(
        jsc_context_evaluate(m_context.get(), script.data(), static_cast<gssize>(script.size())));
    if (jsc_context_get_exception(m_context.get()) != nullptr) {
        return std::unexpected(take_exception());
    }
    return {};
}

ScriptContext::ValuePtr ScriptContext::make_argument(const Argument &argument) {
    switch (argument.kind) {
    case Argument::Kind::Text: {
        // Passes the bytes with an explicit length, so embedded NULs survive; `g_bytes_new` copies
        // them.
        const BytesPtr bytes(g_bytes_new(argument.text.data(), argument.text.size()));
        return ValuePtr(jsc_value_new_string_from_bytes(m_context.get(), bytes.get()));
    }
    case Argument::Kind::Boolean:
        return ValuePtr(jsc_value_new_boolean(m_context.get(), argument.boolean ? TRUE : FALSE));
    case Argument::Kind::Number:
        return ValuePtr(jsc_value_new_number(m_context.get(), argument.number));
    }
    // Reached only for a value outside the enumerators; it gives `undefined`.
    return ValuePtr(jsc_value_new_undefined(m_context.get()));
}

std::expected<std::string, ScriptError> ScriptContext::call(std::string_view object,
                                                            std::string_view method,
                                                            std::span<const Argument> arguments) {
    // Copies are made because the C interface needs NUL-terminated names.
    const std::string object_name(object);
    const std::string method_name(method);
    const ValuePtr target(jsc_context_get_value(m_context.get(), object_name.c_str()));
    // A missing or non-object global gives a made-up ReferenceError without calling into the
    // script.
    if (!jsc_value_is_object(target.get())) {
        return std::unexpected(ScriptError{ScriptError::Kind::Thrown, "ReferenceError",
                                           object_name + " is not defined"});
    }
    // `owned` holds the argument references until the call returns. `parameters` holds the raw
    // object pointers, which stay valid when `owned` reallocates.
    std::vector<ValuePtr> owned;
    std::vector<JSCValue *> parameters;
    for (const Argument &argument : arguments) {
        owned.push_back(make_argument(argument));
        parameters.push_back(owned.back().get());
    }
    const ValuePtr result(jsc_value_object_invoke_methodv(target.get(), method_name.c_str(),
                                                          static_cast<guint>(parameters.size()),
                                                          parameters.data()));
    // Exceptions are checked before the result type, so a throwing call reports its own error
    // instead of BadResult.
    if (jsc_context_get_exception(m_context.get()) != nullptr) {
        return std::unexpected(take_exception());
    }
    if (!result || !jsc_value_is_string(result.get())) {
        return std::unexpected(
            ScriptError{ScriptError::Kind::BadResult, "TypeError", "result is not a string"});
    }
    const BytesPtr bytes(jsc_value_to_string_as_bytes(result.get()));
    gsize size = 0;
    const auto *data = static_cast<const char *>(g_bytes_get_data(bytes.get(), &size));
    // The size comes from the bytes themselves, so NULs are kept; empty data may come back as null
    // and gives "".
    return std::string(data == nullptr ? "" : data, size);
}

} // namespace quorvello::math
