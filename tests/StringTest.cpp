/*
 * Checks how String is indexed, what its range error says and how it joins, with indexes counted
 * from one throughout.
 */
#include <Exception.h>
#include <ExpectThrowMessage.h>
#include <String.h>

#include <gtest/gtest.h>

TEST(String, CountsCharactersFromOne)
{
    const String time = "14:05:09";
    EXPECT_EQ(time[1], '1');
    EXPECT_EQ(time[2], '4');
    EXPECT_EQ(time[4], '0');
    EXPECT_EQ(time[8], '9');
    EXPECT_EQ(time.Length(), 8);
}

TEST(String, RangeErrorNamesTheIndexAndTheLength)
{
    struct Case {
        const char* text;
        int index;
        const char* message;
    };
    // These indexes lie just outside the valid range, 1 to the length, on both sides. The empty
    // text has no valid index, so even 1 is refused.
    for (const Case& c : {Case{"9:05", 5, "Range check error: character 5 of a text of length 4."},
                          Case{"abc", 0, "Range check error: character 0 of a text of length 3."},
                          Case{"", 1, "Range check error: character 1 of a text of length 0."},
                          Case{"abc", -2, "Range check error: character -2 of a text of length 3."}}) {
        SCOPED_TRACE(testing::Message() << "character " << c.index << " of \"" << c.text << "\"");
        EXPECT_THROW_MESSAGE((void)String(c.text)[c.index], ERangeError, c.message);
    }
}

TEST(String, JoinsPiecesLeftToRight)
{
    const String time = "14:05:09";
    // The chain starts from a String because two literals can't be added. Characters 1, 2, 4 and 5
    // skip the colon at 3 and give "14" and "05".
    const String name = String("/opt/app/") + "Image-" + "2024-03-07" + "-" + String(time[1]) + String(time[2]) + "-"
                        + String(time[4]) + String(time[5]) + ".bmp";
    EXPECT_EQ(name, "/opt/app/Image-2024-03-07-14-05.bmp");
}
