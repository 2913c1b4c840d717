// libquorvello-math.so: the equation typesetter (MathJax in JavaScriptCore), loaded by the
// lean programs on the first equation an export draws (lazy_parts.cpp).
#include "cli/parts/part_tables.h"
#include "engine/export/export_math.h"

#include <utility>

namespace {

using namespace quorvello;

exports::ExportMath export_math(std::string script) noexcept {
    try {
        return exports::export_math_from_script(std::move(script));
    } catch (...) {
        return {};
    }
}

} // namespace

extern "C" [[gnu::visibility("default")]] const parts::MathPartTable quorvello_math_part{
    {parts::kPartTableVersion, parts::kPartBuild},
    &export_math,
};
