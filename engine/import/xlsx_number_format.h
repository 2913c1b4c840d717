#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvello::imports {

/// The date system of a workbook.
enum class DateSystem { Base1900, Base1904 };

/// The number format of one cell: its id and the custom code for that id (empty for built-in
/// ids).
struct NumberFormat {
    std::int64_t id = 0;
    std::string code;
};

/// The text a numeric cell value `value` shows under `format`: a date and/or time for
/// date-like formats (built-in date and time ids, or a code with y, d, h or s outside quoted
/// text, escapes and brackets), a percentage for codes with "%" and ids 9 and 10, and `value`
/// unchanged otherwise (also when it is not a finite number or a date is out of range).
[[nodiscard]] std::string format_number(std::string_view value, const NumberFormat &format,
                                        DateSystem system);

} // namespace quorvello::imports
