/*
 * Checks that compat_options parses the missing-value code under Task::Estimate but not under the
 * two evaluation tasks, where the unparsable text "abc" passes without an exception.
 */
#include <gtest/gtest.h>

#include "shell/errors.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell {
namespace {

TEST(CompatOptions, MissingValueCodeIsReadOnlyInMissingValueMode) {
    JobOptions s;
    s.use_missing_value = true;
    s.missing_value_code = "abc";
    for (Task task : {Task::EvaluatePartition, Task::EvaluateBootstrap}) {
        // simulations treat the code as an ordinary allele
        s.task = task;
        CompatOptions c = compat_options(s);
        EXPECT_TRUE(c.use_missing_box);
        EXPECT_FALSE(c.missing_mode);
    }
    s.task = Task::Estimate;
    EXPECT_THROW(compat_options(s), EConvertError);
    // Blanks around the number are accepted, so this text reads as 7.
    s.missing_value_code = " 7 ";
    CompatOptions c = compat_options(s);
    EXPECT_TRUE(c.missing_mode);
    EXPECT_EQ(c.code, 7);
}

}  // namespace
}  // namespace tarnwell
