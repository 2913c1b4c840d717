#pragma once

// The lean programs' side of the parts: a program built with QUORVELLO_LAZY_PARTS gets the
// engine's "pdf" import row and "pdf"/"images" format rows from lazy_pdf.cpp, which load the
// PDF part on their first call; the functions below serve equations and publishing the same way.
#include "engine/export/export_format.h"

#include <string>

namespace quorvello::parts {

/// Equation functions on a typesetter made from `script` by the math part, which is loaded now
/// (once per process). When the part cannot be used, functions that fail every equation with
/// the part's sentence, so the writers keep TeX source with their warnings.
[[nodiscard]] exports::ExportMath lazy_export_math(std::string script);

/// `quorvello publisher …` through the publisher part: its exit status, or 1 with the part's
/// sentence on standard error when it cannot be used.
[[nodiscard]] int run_publisher_part(int argc, char **argv);

} // namespace quorvello::parts
