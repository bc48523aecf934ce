#include <Exception.h>
#include <Graphics.h>
#include <ResultRecord.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The result view's bitmap, 3 x 2, every byte one value: 99 for the
// rectangle that an open draws.
constexpr int kRectangle = 99;

void Fill(TBitmap& bitmap, int value)
{
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int i = 0; i < 3 * bitmap.Width(); ++i)
            bitmap.ScanLine(y)[i] = static_cast<std::uint8_t>(value);
}

// The value of every byte, or none where they differ or there are none.
std::optional<int> ValueOf(const TBitmap& bitmap)
{
    if (bitmap.Height() == 0)
        return std::nullopt;
    const int first = bitmap.ScanLine(0)[0];
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int i = 0; i < 3 * bitmap.Width(); ++i)
            if (bitmap.ScanLine(y)[i] != first)
                return std::nullopt;
    return first;
}

// Runs `steps` on a record and the view, one a word: "open", a number for a
// result of that value shown, "fault" for a result whose operation raised,
// "begin" and "end" of a change.
void RunSteps(TResultRecord& record, TBitmap& view, const std::string& steps)
{
    std::istringstream words(steps);
    for (std::string word; words >> word;) {
        if (word == "open") {
            view.SetSize(3, 2);
            Fill(view, kRectangle);
            record.Opened();
        } else if (word == "begin") {
            record.BeginChange();
        } else if (word == "end") {
            record.EndChange();
        } else if (word == "fault") {
            EXPECT_THROW(record.Show(
                             view, [](const TBitmap&) { return false; },
                             [] { throw Exception("The operation failed."); }),
                         Exception);
        } else {
            const int value = std::stoi(word);
            record.Show(
                view, [value](const TBitmap& shown) { return ValueOf(shown) == value; },
                [&view, value] { Fill(view, value); });
        }
    }
}

} // namespace

TEST(ResultRecord, KeepsTheResultBeforeTheLatestChange)
{
    struct Case {
        const char* steps;
        // The result before, none where there is none, and the result now.
        std::optional<int> before;
        int now;
    };
    const Case cases[] = {
        // The rectangle is no result.
        {"open 1", std::nullopt, 1},
        {"open 1 2", 1, 2},
        {"open 1 2 3", 2, 3},
        // The same bytes again are no change.
        {"open 1 2 2", 1, 2},
        {"open 1 1", std::nullopt, 1},
        // A fault changes nothing.
        {"open 1 2 fault", 1, 2},
        {"open 1 fault", std::nullopt, 1},
        {"open fault 1", std::nullopt, 1},
        // An open forgets the results of the picture before.
        {"open 1 2 open", std::nullopt, kRectangle},
        {"open 1 2 open 3", std::nullopt, 3},
        {"open 1 2 open 3 4", 3, 4},
        // A drag is one change: the result before it began against the one
        // at its end.
        {"open 1 begin 2 3 4 end", 1, 4},
        {"open 1 begin 2 3 4 end 5", 4, 5},
        {"open 1 2 begin 3 fault 4 end", 2, 4},
        {"open 1 2 begin 2 end", 1, 2},
        {"open begin 1 2 end", std::nullopt, 2},
        {"open begin 1 2 end 3", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        TResultRecord record;
        TBitmap view;
        RunSteps(record, view, c.steps);
        EXPECT_EQ(record.HasBefore(), c.before.has_value());
        if (c.before) {
            EXPECT_EQ(ValueOf(*record.Before().GetBitmap()), c.before);
        }
        EXPECT_EQ(ValueOf(view), c.now);
    }
}

TEST(ResultRecord, TellsOfEachNewResultBeforeAndOfAnOpen)
{
    TResultRecord record;
    TBitmap view;
    int told = 0;
    record.OnChange = [&told](TResultRecord::Change change) { told += change == TResultRecord::Change::Before; };
    RunSteps(record, view, "open 1 2 2 fault begin 3 4 end");
    // The open, 2 and the drag.
    EXPECT_EQ(told, 3);
}
