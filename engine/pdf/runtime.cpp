#include "engine/pdf/runtime.h"

#include <Error.h>
#include <GlobalParams.h>

#include <memory>
#include <mutex>

namespace quorvello::pdf {

namespace {

// Broken files are normal input here; their messages reach the user as one sentence from the
// loader, not as a stream of parser diagnostics.
void ignore_poppler_error(ErrorCategory /*category*/, Goffset /*position*/,
                          const char * /*message*/) {}

} // namespace

void ensure_runtime() {
    static std::once_flag once;
    std::call_once(once, [] {
        globalParams = std::make_unique<GlobalParams>();
        globalParams->setErrQuiet(true);
        setErrorCallback(&ignore_poppler_error);
    });
}

} // namespace quorvello::pdf
