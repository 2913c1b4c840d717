/*
 * Builds the bracketed text shown in place of an image, leaving out the source when it is a data
 * URL.
 */
#include "engine/export/image_caption.h"

namespace quorvello::exports {

std::string image_caption(std::string_view label, std::string_view source) {
    std::string caption = "[Image: ";
    caption += label;
    if (!source.starts_with("data:")) {
        caption += " \xE2\x80\x94 ";
        caption += source;
    }
    caption += ']';
    return caption;
}

} // namespace quorvello::exports
