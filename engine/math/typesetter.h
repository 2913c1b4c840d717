#pragma once

#include "engine/math/equations.h"
#include "engine/math/script_context.h"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace quorvello::math {

/// Why an equation could not be typeset.
struct TypesetError {
    enum class Kind {
        Unavailable, ///< the typesetter script could not be loaded
        InvalidText, ///< the TeX is not valid UTF-8 or holds a NUL character
        TexError,    ///< MathJax refused the TeX (syntax, unknown command, buffer or macro limit)
        Stopped,     ///< the call ran out of time or stack, or failed inside the typesetter
    };
    Kind kind = Kind::Stopped;
    /// The typesetter's own description, for logs and tests; never shown to the user.
    std::string detail;
};

/// MathJax loaded into one JavaScriptCore context. Owned by, and used only on, the thread that
/// loaded it. TeX input has the base and AMS packages, a 16384-character buffer, 200 macro
/// substitutions per equation and errors raised rather than drawn; SVG output has no shared
/// glyph cache. Definitions an equation makes never reach the next equation.
class Typesetter {
public:
    /// Runs the bundled typesetter `script` in a fresh context.
    [[nodiscard]] static std::expected<std::unique_ptr<Typesetter>, TypesetError>
    load(std::string_view script);

    /// The typeset equation's markup (a container holding one `<svg>` element) at `em_size`
    /// pixels (or units) per em and half that per ex.
    [[nodiscard]] std::expected<std::string, TypesetError> svg(std::string_view tex,
                                                               Display display, double em_size);

    /// The equation's internal MathML tree as JSON: objects {"k": kind, "c": [children or
    /// null], "i": inferred row, "a": accent (over and under-over nodes)} and text leaves
    /// {"k": "text", "t": text}. No SVG is produced.
    [[nodiscard]] std::expected<std::string, TypesetError> mathml_tree(std::string_view tex,
                                                                       Display display);

    /// False once a failure left the context unfit for more calls; the owner drops it then.
    [[nodiscard]] bool usable() const noexcept { return m_usable; }

private:
    Typesetter() = default;
    [[nodiscard]] std::expected<std::string, TypesetError>
    invoke(std::string_view method, std::span<const ScriptContext::Argument> arguments);
    void recover();

    std::unique_ptr<ScriptContext> m_context;
    bool m_usable = true;
};

/// Whether `text` is valid UTF-8 without NUL characters (JavaScriptCore turns anything else
/// into an empty string).
[[nodiscard]] bool valid_tex_text(std::string_view text) noexcept;

} // namespace quorvello::math
