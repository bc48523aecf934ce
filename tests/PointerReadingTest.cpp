/*
 * Compares the text shown for a pointer position, and the scale within it, with exact strings,
 * spaces included.
 */
#include <PointerReading.h>

#include <gtest/gtest.h>

TEST(PointerReading, NamesThePlaceTheValuesInEachViewAndTheScale)
{
    struct Case {
        int x, y;
        std::vector<LabelledPixel> values;
        int zoom;
        const char* reading;
    };
    const LabelledPixel source{"source", 30, 20, 10};
    const LabelledPixel result{"result", 10, 10, 10};
    // The pixel values follow the label as red, green, blue. An empty label drops the name but
    // keeps the three spaces before R.
    const Case cases[] = {
        {120, 45, {source, result}, -2, "x 120  y 45   source R 30 G 20 B 10   result R 10 G 10 B 10   25 %"},
        {120, 45, {source, result}, 2, "x 120  y 45   source R 30 G 20 B 10   result R 10 G 10 B 10   400 %"},
        {300, 0, {source}, 4, "x 300  y 0   source R 30 G 20 B 10   1600 %"},
        {0, 7, {{"", 255, 0, 1}}, 0, "x 0  y 7   R 255 G 0 B 1   100 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointerReading(c.x, c.y, c.values, c.zoom), c.reading);
}

TEST(ScaleText, GivesThePercentToThreeDigits)
{
    struct Case {
        int zoom;
        const char* text;
    };
    // The scale is 100 % times two to the power of zoom: -3 gives 100 / 8 = 12.5, and -5 gives
    // 3.125, cut to 3.12. Whole percents such as 1600 keep all their digits.
    for (const Case c : {Case{4, "1600 %"}, Case{1, "200 %"}, Case{0, "100 %"}, Case{-1, "50 %"},
                         Case{-3, "12.5 %"}, Case{-5, "3.12 %"}, Case{-8, "0.391 %"}})
        EXPECT_EQ(ScaleText(c.zoom), c.text);
}
