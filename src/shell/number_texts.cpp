/*
 * Formats numbers as text by working on their decimal digits. to_decimal splits a value into
 * digits and a point position, keep_digits and keep_decimals round those digits, and integer_part,
 * decimals_part and signed_text put the text together. Rounding comes before the text is built,
 * because a carry can lengthen the integer part. format_shortest stands apart and leaves the work
 * to std::to_chars.
 */
#include "shell/number_texts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarnwell {

namespace {

// value = 0.digits x 10^point; no digits means zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int point = 0;
};

// The value to 18 significant digits, which an extended value always has.
Decimal to_decimal(long double v) {
    Decimal d;
    if (v == 0 || !std::isfinite(v)) return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", v);  // [-]d.ddddddddddddddddde[+-]xx
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; *p != 'e'; ++p)
        if (*p != '.') d.digits += *p;
    // The printed form has one digit before the point and Decimal has none, so the exponent grows
    // by 1: 0.05 prints with e-02 and gets point -1.
    d.point = std::atoi(p + 1) + 1;
    return d;
}

void drop_trailing_zeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// Keeps the first n digits, rounding half away from zero.
void keep_digits(Decimal& d, int n) {
    if (n < static_cast<int>(d.digits.size())) {
        // A negative n means the value is below a tenth of the last kept place, too small to round
        // up: 0.04 to 0 decimals has point -1 and becomes zero. With n 0 the first digit still
        // decides, so 0.6 becomes 1.
        if (n < 0) {
            d.digits.clear();
        } else {
            const bool up = d.digits[n] >= '5';
            d.digits.resize(n);
            int i = n - 1;
            if (up) {
                for (; i >= 0 && d.digits[i] == '9'; --i) d.digits[i] = '0';
                // 9.96 to one decimal keeps 99, carries through both nines and becomes digits 1
                // with point 2, which is 10.
                if (i < 0) {
                    // All nines: the zeros left would be dropped below anyway.
                    d.digits.assign(1, '1');
                    ++d.point;
                } else {
                    ++d.digits[i];
                }
            }
        }
    }
    drop_trailing_zeros(d);
}

void keep_decimals(Decimal& d, int decimals) {
    if (!d.digits.empty()) keep_digits(d, d.point + decimals);
}

// Positions outside the digits read as 0, which restores both dropped trailing zeros (digits 12
// with point 4 is 1200) and the zero after the point of 0.05.
char digit_at(const Decimal& d, int pos) {
    return pos >= 0 && pos < static_cast<int>(d.digits.size()) ? d.digits[pos] : '0';
}

std::string integer_part(const Decimal& d) {
    std::string s;
    for (int k = 0; k < d.point; ++k) s += digit_at(d, k);
    return s;
}

std::string decimals_part(const Decimal& d, int count) {
    std::string s;
    for (int k = 0; k < count; ++k) s += digit_at(d, d.point + k);
    return s;
}

std::string signed_text(const Decimal& d, std::string text) {
    // A value that rounds to zero shows no sign.
    if (!d.negative || d.digits.empty()) return text;
    std::string out(1, '-');
    out += text;
    return out;
}

}  // namespace

std::string format_picture(long double value, int min_int, int min_dec, int max_dec) {
    Decimal d = to_decimal(value);
    keep_decimals(d, max_dec);
    std::string whole = integer_part(d);
    if (static_cast<int>(whole.size()) < min_int) whole.insert(0, min_int - whole.size(), '0');
    std::string frac = decimals_part(d, max_dec);
    while (static_cast<int>(frac.size()) > min_dec && frac.back() == '0') frac.pop_back();
    return signed_text(d, frac.empty() ? whole : whole + "." + frac);
}

std::string format_fixed(double value, int precision, int digits) {
    Decimal d = to_decimal(value);
    // Significant digits first, then decimals: 1234.56 with precision 3 and 1 decimal gives
    // 1230.0.
    keep_digits(d, precision);
    keep_decimals(d, digits);
    std::string whole = integer_part(d);
    if (whole.empty()) whole.push_back('0');
    return signed_text(d, digits > 0 ? whole + "." + decimals_part(d, digits) : whole);
}

std::string format_general(double value) {
    Decimal d = to_decimal(value);
    keep_digits(d, 15);
    // Zero has no significant digit; it is written as the single digit 0.
    if (d.digits.empty()) return "0";
    // 0.0001 has point -3 and stays in plain form; 0.00002 has point -4 and becomes 2E-5, the
    // exponent being point - 1.
    if (d.point < -3) {
        std::string mantissa = d.digits.substr(0, 1);
        if (d.digits.size() > 1) {
            mantissa += '.';
            mantissa.append(d.digits, 1);
        }
        return signed_text(d, mantissa + "E" + std::to_string(d.point - 1));
    }
    std::string whole = integer_part(d);
    if (whole.empty()) whole.push_back('0');
    const int decimals = static_cast<int>(d.digits.size()) - d.point;
    return signed_text(d, decimals > 0 ? whole + "." + decimals_part(d, decimals) : whole);
}

std::string format_shortest(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace tarnwell
