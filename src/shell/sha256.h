// SHA-256 of a text, so that a run record names each input by its content
// and a reviewer can check a file with sha256sum.
#pragma once
#include <string>
#include <string_view>

namespace tarnwell {

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

}  // namespace tarnwell
