#include <gtest/gtest.h>

#include "Tools/OEMPreferenceEditor/ReleaseText.h"

namespace {

TEST(ReleaseTextTest, FromTheDateLiteral)
{
    const struct {
        const char* literal;
        const char* text;
    } kCases[] = {
        {"20131101", "Released: November 01, 2013"},
        {"20171206", "Released: December 06, 2017"},
        {"20000131", "Released: January 31, 2000"},
        {"20131301", "Released:  01, 2013"},  // no name for month 13
        {"20130001", "Released:  01, 2013"},
        {"2013x101", "Released:  01, 2013"},
        {"2013", "Released:  , 2013"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(ReleaseText(c.literal), c.text);
    }
    EXPECT_EQ(MonthName(1), "January");
    EXPECT_EQ(MonthName(12), "December");
    EXPECT_EQ(MonthName(0), "");
    EXPECT_EQ(MonthName(13), "");
}

} // namespace
