/*
 * Releases one GObject reference for each GObjectPtr that is destroyed or reset.
 */
#include "platform/memory/gobject_ptr.h"

#include <glib-object.h>

namespace quorvello::platform {

void GObjectUnref::operator()(void *object) const noexcept {
    if (object != nullptr) {
        g_object_unref(object);
    }
}

} // namespace quorvello::platform
