#pragma once

#include <expected>
#include <type_traits>
#include <utility>

namespace quorvello::jobs::detail {

/// The value TRY yields from a successful result: nothing for `std::expected<void, E>`, the
/// moved value otherwise (so move-only values pass through). Only TRY calls it, and only after
/// it has checked that the result holds a value.
template <typename T, typename E> T try_value(std::expected<T, E> &result) {
    if constexpr (std::is_void_v<T>) {
        return;
    } else {
        return std::move(*result);
    }
}

} // namespace quorvello::jobs::detail

/// TRY(expression): evaluates a `std::expected<T, E>` once; on failure returns its error from
/// the enclosing function (whose own `std::expected<U, F>` must accept an E: std::unexpected
/// converts), otherwise yields the value (T by value; nothing for `expected<void, E>`).
///     auto parts = TRY(zip::docx_parts(bytes, token));
///     TRY(writer.node(value, depth + 1));
/// The result is copied when the expression is an lvalue, so TRY never empties a named result;
/// write TRY(std::move(result)) to pass a move-only one on. It is the only control-flow macro of
/// the code base; a forward that changes the error on the way stays written out by hand.
/// (A g++ statement expression; __extension__ keeps -Wpedantic quiet about it.)
#define TRY(expression)                                                                            \
    __extension__({                                                                                \
        auto quorvello_try_result = (expression);                                                  \
        if (!quorvello_try_result.has_value()) [[unlikely]] {                                      \
            return std::unexpected(std::move(quorvello_try_result).error());                       \
        }                                                                                          \
        ::quorvello::jobs::detail::try_value(quorvello_try_result);                                \
    })
