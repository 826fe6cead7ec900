// Number texts of the plots, the reports and the pedigree command.
#pragma once
#include <string>

namespace tarnwell {

// A decimal picture format: at least min_int digits before the point (none
// when 0, so .5), min_dec to max_dec decimals with the zeros past min_dec
// dropped, and no point when no decimal is left. The value is taken to 18
// significant digits and rounded half away from zero at the last decimal
// shown. With min_int 0 and min_dec 0 a value that rounds to 0 gives "".
std::string format_picture(long double value, int min_int, int min_dec, int max_dec);

// "#.####" and "#####0.0#".
inline std::string format_four_places(long double value) {
    return format_picture(value, 0, 0, 4);
}
inline std::string format_one_or_two_places(long double value) {
    return format_picture(value, 1, 1, 2);
}

// Fixed-point text with `digits` decimals of the value rounded to
// `precision` significant digits (tick labels).
std::string format_fixed(double value, int precision, int digits);

// Up to 15 significant digits without trailing zeros; below 0.0001 in
// scientific form (2E-5, 1.5E-7).
std::string format_general(double value);

// The shortest text that reads back as the same double (1.5, 0.1, 2e-05).
std::string format_shortest(double value);

}  // namespace tarnwell
