#pragma once
// libjpeg's error handling for our decoder and encoder.

// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace quorvello::ocr {

/// libjpeg's default error handler ends the process; this one jumps back to `jump`, which the
/// caller sets with setjmp before the libjpeg calls that may fail. Messages are dropped.
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;

    /// Sets up `base` and answers it for the codec's `err` (before jpeg_create_*).
    jpeg_error_mgr *install() {
        jpeg_error_mgr *manager = jpeg_std_error(&base);
        manager->error_exit = [](j_common_ptr info) {
            std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->jump, 1);
        };
        manager->emit_message = [](j_common_ptr, int) {};
        manager->output_message = [](j_common_ptr) {};
        return manager;
    }
};

} // namespace quorvello::ocr
