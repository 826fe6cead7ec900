/*
 * Pins how option and script text is cut up and read as numbers. split_tokens makes words, trim
 * strips the ends, the three checks classify a text, and str_to_int converts it. Badly formed text
 * makes a check answer false but makes str_to_int raise EConvertError; a well-formed number too
 * large for 32 bits raises it from is_positive_integer too.
 */
#include "shell/tokens.h"

#include <gtest/gtest.h>

#include "shell/errors.h"

namespace tarnwell {
namespace {

TEST(SplitTokens, SeparatorsAndWordCharacters) {
    struct Case {
        std::string text;
        StringArray tokens;  // element 0 included
    };
    // Element 0 is an empty filler, so words count from 1 and a text without words gives that
    // element alone. A run of separators makes no empty words: ",,a,,b,," has just "a" and "b".
    const Case cases[] = {
        {"tree_memory 200", {"", "tree_memory", "200"}},
        {"a+b (c)", {"", "a+b", "(c)"}},
        {"max_krt=5000", {"", "max_krt", "5000"}},
        {"   \t  ", {""}},
        {"", {""}},
        {",,a,,b,,", {"", "a", "b"}},
        {"x_;:\\.+-*()y", {"", "x_;:\\.+-*()y"}},
        {"a/b\"c'd=e", {"", "a", "b", "c", "d", "e"}},
        {"max_partition:", {"", "max_partition:"}},
        // characters above code 127 separate
        {"ab\xC3\xA9" "cd", {"", "ab", "cd"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_tokens(c.text), c.tokens) << c.text;
}

TEST(Trim, RemovesControlCharactersAndBlanksAtBothEndsOnly) {
    EXPECT_EQ(trim(std::string("\r\n\t  4 2 \x01\x1f ", 12)), "4 2");
    // The length is passed because a string built from the bare literal would end at the first
    // null character.
    EXPECT_EQ(trim(std::string("\0x\0", 3)), "x");
    EXPECT_EQ(trim("   "), "");
}

TEST(NumberChecks, Table) {
    struct Case {
        const char* text;
        bool nonnegative, positive, decimal;
    };
    // The checks ignore blanks at the ends but not inside. A decimal is digits with at most one
    // point and no sign, so "." passes while "1.2.3" and "-0.5" do not.
    const Case cases[] = {
        {" 42 ", true, true, true},
        {"042", true, true, true},
        {"0", true, false, true},
        {"000", true, false, true},
        {"", false, false, false},
        {"   ", false, false, false},
        {"4 2", false, false, false},
        {"-5", false, false, false},
        {"+5", false, false, false},
        {"3e3", false, false, false},
        {"0.25", false, false, true},
        {".", false, false, true},
        {"1.2.3", false, false, false},
        {"-0.5", false, false, false},
        {"0,5", false, false, false},
        {"2147483647", true, true, true},
        {"\t7\r\n", true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_nonnegative_integer(c.text), c.nonnegative) << '"' << c.text << '"';
        EXPECT_EQ(is_positive_integer(c.text), c.positive) << '"' << c.text << '"';
        EXPECT_EQ(is_decimal(c.text), c.decimal) << '"' << c.text << '"';
    }
}

TEST(NumberChecks, PositiveBeyond32BitsRaisesConversionErrorNamingText) {
    // The last text is 2 to the power 32 behind leading zeros; cut to 32 bits it would turn into 0
    // and pass for a plain non-positive number.
    for (const char* text : {"2147483648", "99999999999999999999999", "0004294967296"}) {
        EXPECT_TRUE(is_nonnegative_integer(text));
        try {
            is_positive_integer(text);
            ADD_FAILURE() << text << " did not raise";
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
    // A conversion error is not a user error of the job's own kind.
    EXPECT_FALSE((std::is_base_of_v<UserError, EConvertError>));
}

TEST(StrToInt, SignedThirtyTwoBitRange) {
    EXPECT_EQ(str_to_int("1234567890"), 1234567890);
    EXPECT_EQ(str_to_int(" -1 "), -1);
    // The lowest value has no positive counterpart in 32 bits, so reading the digits first and
    // negating afterwards needs a wider type. One step past either end must throw.
    EXPECT_EQ(str_to_int("-2147483648"), INT32_MIN);
    EXPECT_EQ(str_to_int("2147483647"), INT32_MAX);
    for (const char* bad : {"", "-", "2147483648", "-2147483649", "12a", "1 2", "3e3", "0.5"})
        EXPECT_THROW(str_to_int(bad), EConvertError) << '"' << bad << '"';
}

}  // namespace
}  // namespace tarnwell
