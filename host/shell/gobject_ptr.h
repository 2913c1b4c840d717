#pragma once

#include <glib-object.h>

#include <memory>

namespace quorvello::host::shell {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};

/// Owns one reference to a GObject.
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

/// Takes ownership of a reference the caller already holds (a "transfer full" return).
template <typename T> GObjectPtr<T> adopt(T *object) {
    return GObjectPtr<T>(object);
}

} // namespace quorvello::host::shell
