#include "shell/number_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwell {
namespace {

struct PictureCase {
    long double value;
    std::string four_places;        // "#.####"
    std::string one_or_two_places;  // "#####0.0#"
};

TEST(NumberTexts, PictureFormatsRoundHalfAwayFromZeroAtTheLastPlaceShown) {
    const PictureCase cases[] = {
        {2.0L / 3.0L, ".6667", "0.67"},
        {0.5L, ".5", "0.5"},
        {1.0L, "1", "1.0"},
        {1.0L / 32.0L, ".0313", "0.03"},  // .03125 exactly: the half goes up
        {401.0L / 200.0L, "2.005", "2.01"},
        {2.0L, "2", "2.0"},
        {7.0L / 3.0L, "2.3333", "2.33"},
        {2.5L, "2.5", "2.5"},
        {0.99996L, "1", "1.0"},  // the carry reaches the integer part
        {123456.0L, "123456", "123456.0"},
        {0.00004L, "", "0.0"},  // nothing significant is shown by "#.####"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_four_places(c.value), c.four_places) << static_cast<double>(c.value);
        EXPECT_EQ(format_one_or_two_places(c.value), c.one_or_two_places)
            << static_cast<double>(c.value);
    }
    // A double frequency is widened first: two thirds as a double still ends in 7.
    EXPECT_EQ(format_four_places(static_cast<long double>(2.0 / 3.0)), ".6667");
}

TEST(NumberTexts, FixedTextRoundsToSignificantDigitsFirst) {
    EXPECT_EQ(format_fixed(0.30000000000000004, 1, 1), "0.3");
    EXPECT_EQ(format_fixed(1.0, 1, 1), "1.0");
    EXPECT_EQ(format_fixed(0.0, 1, 1), "0.0");
    EXPECT_EQ(format_fixed(0.25, 1, 2), "0.30");   // one digit, then two decimals
    EXPECT_EQ(format_fixed(-1e-17, 1, 1), "0.0");  // no minus sign on a zero text
    EXPECT_EQ(format_fixed(-0.25, 2, 1), "-0.3");
    EXPECT_EQ(format_fixed(15.0, 1, 0), "20");
}

TEST(NumberTexts, GeneralFormHasFifteenDigitsAndScientificBelowOneTenThousandth) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.001, "0.001"},
        {0.5, "0.5"},
        {1.0, "1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.751 - 0.75, "0.001"},  // 0.00100000000000000089 to 15 digits
        {0.0001, "0.0001"},
        {2e-5, "2E-5"},
        {1.5e-7, "1.5E-7"},
        {0.0, "0"},
        {12.5, "12.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_general(c.value), c.text) << c.value;
}

// Unlike the general form, every digit that tells the double apart stays.
TEST(NumberTexts, ShortestFormReadsBackAsTheSameDouble) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {1.0, "1"},
        {-2.25, "-2.25"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.751 - 0.75, "0.0010000000000000009"},
        {2e-5, "2e-05"},
        {1e300, "1e+300"},
        {0.0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_shortest(c.value), c.text) << c.value;
        EXPECT_EQ(std::stod(format_shortest(c.value)), c.value);
    }
}

}  // namespace
}  // namespace tarnwell
