#pragma once

#include <memory>

namespace quorvello::platform {

/// Drops one reference to a GObject; a null pointer is left alone. Defined out of line so
/// that this header needs no GLib headers and can sit in headers that only forward-declare
/// the object types.
struct GObjectUnref {
    void operator()(void *object) const noexcept;
};

/// Owns one reference to a GObject (GTK widgets, WebKit and JavaScriptCore objects, GIO
/// streams) and drops it when destroyed.
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

/// Takes ownership of a reference the caller already holds (a "transfer full" return).
template <typename T> GObjectPtr<T> adopt(T *object) {
    return GObjectPtr<T>(object);
}

} // namespace quorvello::platform
