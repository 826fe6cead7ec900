/*
 * Checks that no two controls share a script key, using the failed insert into a set to spot a
 * repeat; controls without a key are skipped.
 */
#include "shell/option_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarnwell {
namespace {

TEST(OptionTable, ScriptKeysAreUnique) {
    std::set<std::string_view> keys;
    for (const OptionInfo& info : option_table()) {
        if (!info.script_key.empty()) {
            EXPECT_TRUE(keys.insert(info.script_key).second) << info.script_key;
        }
    }
    EXPECT_EQ(keys.size(), 49u);  // every scripted control once
}

}  // namespace
}  // namespace tarnwell
