// Token splitter and the number checks that every option text passes through.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "shell/types.h"

namespace tarnwell {

// Leading and trailing characters of code 0..32 removed.
std::string trim(std::string_view text);

// One-based token list; element 0 is the empty text.
StringArray split_tokens(std::string_view text);
bool is_token_char(char c);

bool is_nonnegative_integer(std::string_view text);
// Throws EConvertError for a digit string beyond 2147483647.
bool is_positive_integer(std::string_view text);
bool is_decimal(std::string_view text);

// A thread count from the command line: a whole number of at least 1, digits only.
std::optional<int> parse_thread_count(const std::string& text);

}  // namespace tarnwell
