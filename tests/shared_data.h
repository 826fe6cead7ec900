// The reference data sets live beside the repository (../shared/data); a clone
// without them skips the tests that read them instead of failing.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tarnwell {

inline std::string shared_data(const std::string& relative) {
    return std::string(TARNWELL_SHARED_DATA) + "/" + relative;
}

}  // namespace tarnwell

// In a test body: skips the test when the named reference file is missing.
#define REQUIRE_SHARED_DATA(relative)                                          \
    do {                                                                       \
        if (!std::filesystem::exists(::tarnwell::shared_data(relative)))       \
            GTEST_SKIP() << "needs the reference data beside the repository, " \
                            "not found: "                                      \
                         << ::tarnwell::shared_data(relative);                 \
    } while (0)
