/*
 * Checks that compat() parses the missing-value code under task 0 but not under tasks 2 and 3,
 * where the unparsable text "abc" raises nothing.
 */
#include "sibgroups/estimator_settings.h"

#include <gtest/gtest.h>

#include "shell/errors.h"

namespace tarnwell {
namespace {

TEST(EstimatorSettings, MissingValueCodeIsReadOnlyInMissingValueMode) {
    EstimatorSettings s;
    s.use_missing_value = true;
    s.missing_value_code = "abc";
    for (int task : {2, 3}) {  // simulations treat the code as an ordinary allele
        s.task = task;
        CompatOptions c = s.compat();
        EXPECT_TRUE(c.use_missing_box);
        EXPECT_FALSE(c.missing_mode);
    }
    s.task = 0;
    EXPECT_THROW(s.compat(), EConvertError);
    // Blanks around the number are accepted, so this text reads as 7.
    s.missing_value_code = " 7 ";
    CompatOptions c = s.compat();
    EXPECT_TRUE(c.missing_mode);
    EXPECT_EQ(c.code, 7);
}

}  // namespace
}  // namespace tarnwell
