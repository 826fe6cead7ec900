// The exceptions that end a job.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarnwell {

// An error the user can correct (a bad file, option or chart), shown as a message, not a crash.
class UserError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A text that should be a number is not one, or does not fit 32 bits.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A cancel request seen by the cancel check. Deliberately not a runtime_error,
// so that handlers of job errors never swallow it by accident.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Task Cancelled"; }
};

// Converts a decimal text (trimmed, optional sign) to a signed 32-bit integer,
// as the platform conversion would; throws EConvertError naming the text.
int32_t str_to_int(const std::string& text);

}  // namespace tarnwell
