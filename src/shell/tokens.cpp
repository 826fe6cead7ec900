/*
 * Cuts option text into tokens and checks or converts the numbers in it. The is_ number checks and
 * str_to_int trim first, so surrounding blanks don't matter to them; parse_thread_count does not
 * trim and refuses such blanks. Failure shows as false, an empty optional, or an EConvertError
 * from str_to_int, which is_positive_integer lets through.
 */
#include "shell/tokens.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "shell/errors.h"

namespace tarnwell {

std::string trim(std::string_view text) {
    // Codes are compared as unsigned, so bytes from 128 up are not taken for negative values and
    // cut off.
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    return std::string(text.substr(b, e - b));
}

bool is_token_char(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    switch (c) {
        case '_': case ';': case ':': case '\\': case '.':
        case '+': case '-': case '*': case '(': case ')':
            return true;
        default:
            return false;
    }
}

StringArray split_tokens(std::string_view text) {
    StringArray tokens(1);
    std::string current;
    for (char c : text) {
        if (is_token_char(c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            tokens.push_back(std::move(current));
            // A moved-from string has no specified content, so it is emptied before the next
            // token.
            current.clear();
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

bool is_nonnegative_integer(std::string_view text) {
    std::string t = trim(text);
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_positive_integer(std::string_view text) {
    if (!is_nonnegative_integer(text)) return false;
    // The value decides, not the text: 000 is all digits yet gives false.
    return str_to_int(trim(text)) != 0;
}

bool is_decimal(std::string_view text) {
    std::string t = trim(text);
    if (t.empty()) return false;
    int points = 0;
    for (char c : t) {
        if (c == '.') {
            if (++points > 1) return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

int32_t str_to_int(const std::string& text) {
    std::string t = trim(text);
    bool ok = !t.empty();
    size_t i = 0;
    bool neg = false;
    if (ok && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        i = 1;
        ok = t.size() > 1;
    }
    long long value = 0;
    for (; ok && i < t.size(); ++i) {
        char c = t[i];
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        value = value * 10 + (c - '0');
        // Stopping here keeps value from overflowing on long input. The limit is one past
        // INT32_MAX so that -2147483648 gets through; a positive 2147483648 is refused by the
        // range check below.
        if (value > 2147483648LL) {
            ok = false;
            break;
        }
    }
    if (ok) {
        if (neg) value = -value;
        if (value > INT32_MAX || value < INT32_MIN) ok = false;
    }
    if (!ok) throw EConvertError("'" + text + "' is not a valid integer value");
    return static_cast<int32_t>(value);
}

std::optional<int> parse_thread_count(const std::string& text) {
    int n = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts a leading minus, so the first character is checked beforehand.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    auto [rest, err] = std::from_chars(text.data(), end, n);
    // Trailing text such as the x in 4x leaves rest short of end, and err covers values too large
    // for int.
    if (err != std::errc() || rest != end || n < 1) return std::nullopt;
    return n;
}

}  // namespace tarnwell
