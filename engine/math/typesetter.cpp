/*
 * Wraps one script context running the math typesetter script. load evaluates the script and then
 * probes it with a "reset" call; either failure yields Unavailable. svg and mathml_tree first
 * check the TeX text, then pass positional arguments through invoke. invoke turns script errors
 * into TypesetError and calls reset after any failure that is not a TeX refusal. If that reset
 * fails, the object is marked unusable.
 */
#include "engine/math/typesetter.h"

#include "engine/text/utf8.h"

#include <array>

namespace quorvello::math {
namespace {

// The global the script must define; every call goes to one of its methods.
constexpr std::string_view kGlobalObject = "QuorvelloMath";

// Only a thrown error named TexError counts as refused TeX. Any other failure becomes Stopped,
// with the error name prefixed to the message when there is one.
TypesetError from_script_error(ScriptError error) {
    if (error.kind == ScriptError::Kind::Thrown && error.name == "TexError") {
        return {TypesetError::Kind::TexError, std::move(error.message)};
    }
    return {TypesetError::Kind::Stopped,
            error.name.empty() ? std::move(error.message) : error.name + ": " + error.message};
}

} // namespace

bool valid_tex_text(std::string_view text) noexcept {
    // The script engine takes C strings, so an embedded NUL is refused with invalid UTF-8.
    return text.find('\0') == std::string_view::npos && text::is_valid_utf8(text);
}

// The constructor is private, so a Typesetter only exists once its script has both evaluated and
// answered the probe.
std::expected<std::unique_ptr<Typesetter>, TypesetError> Typesetter::load(std::string_view script) {
    std::unique_ptr<Typesetter> typesetter(new Typesetter());
    typesetter->m_context = std::make_unique<ScriptContext>();
    if (auto loaded = typesetter->m_context->evaluate(script); !loaded) {
        return std::unexpected(TypesetError{TypesetError::Kind::Unavailable,
                                            loaded.error().name + ": " + loaded.error().message});
    }
    // A script that ran but does not define the typesetter is as unusable as one that threw.
    if (auto probe = typesetter->m_context->call(kGlobalObject, "reset", {}); !probe) {
        return std::unexpected(TypesetError{TypesetError::Kind::Unavailable,
                                            probe.error().name + ": " + probe.error().message});
    }
    return typesetter;
}

// A TeX refusal leaves the context as it was. Any other failure goes through recover before the
// error is returned.
std::expected<std::string, TypesetError>
Typesetter::invoke(std::string_view method, std::span<const ScriptContext::Argument> arguments) {
    auto result = m_context->call(kGlobalObject, method, arguments);
    if (result) {
        return std::move(*result);
    }
    TypesetError error = from_script_error(std::move(result.error()));
    if (error.kind != TypesetError::Kind::TexError) {
        recover();
    }
    return std::unexpected(std::move(error));
}

// If even the reset fails, m_usable turns false, and usable() tells the owner to stop using this
// context.
void Typesetter::recover() {
    // A stopped call may have left MathJax half way through an equation: start it over.
    if (!m_context->call(kGlobalObject, "reset", {})) {
        m_usable = false;
    }
}

// The text is checked before the call, so bad input never reaches the script. The arguments are
// positional: TeX text, a block flag and the em size.
std::expected<std::string, TypesetError> Typesetter::svg(std::string_view tex, Display display,
                                                         double em_size) {
    if (!valid_tex_text(tex)) {
        return std::unexpected(TypesetError{TypesetError::Kind::InvalidText, "invalid UTF-8"});
    }
    using Argument = ScriptContext::Argument;
    const std::array arguments = {
        Argument{Argument::Kind::Text, tex},
        Argument{Argument::Kind::Boolean, {}, display == Display::Block},
        Argument{Argument::Kind::Number, {}, false, em_size},
    };
    return invoke("svg", arguments);
}

// Same checks and arguments as svg, minus the em size, sent to the script's "tree" method.
std::expected<std::string, TypesetError> Typesetter::mathml_tree(std::string_view tex,
                                                                 Display display) {
    if (!valid_tex_text(tex)) {
        return std::unexpected(TypesetError{TypesetError::Kind::InvalidText, "invalid UTF-8"});
    }
    using Argument = ScriptContext::Argument;
    const std::array arguments = {
        Argument{Argument::Kind::Text, tex},
        Argument{Argument::Kind::Boolean, {}, display == Display::Block},
    };
    return invoke("tree", arguments);
}

} // namespace quorvello::math
