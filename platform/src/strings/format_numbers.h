// Numeric fields of the formatter, rendered as ASCII (the wide formatter widens
// them): integers with sign, base prefix and precision, floating point in the
// C runtime's f/e/g/a styles, and the width padding both share.
#pragma once

#include <string>
#include <string_view>

#include "format_directive.h"

namespace platform::fmt {

// Pads prefix (sign, 0x) + body to the field width: spaces on the left or the
// right, or zeros between prefix and body when zeroPad is set.
[[nodiscard]] std::string PadField(const Spec& spec, std::string_view prefix, std::string_view body,
                                   bool zeroPad);

// An integer conversion (d i u o x X p) of a value given as sign and magnitude.
[[nodiscard]] std::string FormatInteger(const Spec& spec, unsigned long long magnitude,
                                        bool negative);

// A floating-point conversion (e E f F g G a A).
[[nodiscard]] std::string FormatFloating(const Spec& spec, double value);

}  // namespace platform::fmt
