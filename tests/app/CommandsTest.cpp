/*
 * Drives the window's open and filter commands with mouse clicks and checks the pixels, planes,
 * button states and focus they leave. A typical test writes a picture to a temporary folder,
 * enters the program's loop through RunWindow, opens the file through the dialog and compares
 * Form1's planes and its two views with the bitmap kept in memory. The helpers read Form1
 * directly, so they work only inside RunWindow's steps, and those that look at planes or views
 * need an open that has succeeded.
 */
#include <QtBridge.h>
#include <WindowTesting.h>

#include <BitmapPixels.h>
#include <ExpectThrowMessage.h>
#include <SysUtils.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

TBitmap& SourceBitmap()
{
    return *Form1->Image1->Picture->GetBitmap();
}

TBitmap& ResultBitmap()
{
    return *Form1->Image2->Picture->GetBitmap();
}

// A 24-bit picture of random pixels, written with our own writer.
struct Picture {
    // Equal seeds and sizes give equal pictures, because the sequence of mt19937 is fixed by the
    // standard, so a failure can be repeated.
    Picture(const TemporaryFolder& folder, const std::string& name, int width, int height, unsigned seed = 1)
        : path(folder.Path() / name)
    {
        bitmap.SetSize(width, height);
        std::mt19937 random(seed);
        // Fills the 3 * width colour bytes of each row and leaves any padding behind them alone.
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < 3 * width; ++i)
                bitmap.ScanLine(y)[i] = static_cast<std::uint8_t>(random());
        bitmap.SaveToFile(path.c_str());
    }
    // Reads the copy in memory, not the file: a test that changes `bitmap` must save it again
    // before opening `path`.
    Pixel At(int x, int y) { return PixelAt(bitmap, x, y); }

    std::filesystem::path path;
    TBitmap bitmap;
};

void ClickButton(const char* name)
{
    QTest::mouseClick(ControlWidget(name), Qt::LeftButton);
}

bool WorkingPlanesEqualBackup()
{
    // Compares row by row over PlaneWidth bytes, so the rows need not lie next to each other in
    // memory. With a PlaneHeight of 0 nothing is compared and the answer is true, so this alone
    // does not show that planes exist.
    for (int y = 0; y < Form1->PlaneHeight; ++y)
        for (int k = 0; k < 3; ++k)
            if (std::memcmp(Form1->Plane[k][y], Form1->Backup[k][y], static_cast<std::size_t>(Form1->PlaneWidth)))
                return false;
    return true;
}

bool PlanesHold(Picture& picture)
{
    // The loops run over the picture's size, not the planes', so the planes must be allocated and
    // no smaller than the picture.
    for (int y = 0; y < picture.bitmap.Height(); ++y)
        for (int x = 0; x < picture.bitmap.Width(); ++x)
            if (Pixel{Form1->Plane[0][y][x], Form1->Plane[1][y][x], Form1->Plane[2][y][x]} != picture.At(x, y))
                return false;
    return true;
}

// Checks each pixel of the result view against the picture's pixel at the
// same place, and names the first that `holds` refuses.
testing::AssertionResult EveryResultPixel(Picture& picture,
                                          const std::function<bool(int x, int y, Pixel source, Pixel result)>& holds)
{
    // The place is handed to `holds` along with the two pixels, so that a check can treat regions
    // differently, as the one for "hundred" does.
    for (int y = 0; y < picture.bitmap.Height(); ++y)
        for (int x = 0; x < picture.bitmap.Width(); ++x) {
            const Pixel source = picture.At(x, y);
            const Pixel result = PixelAt(ResultBitmap(), x, y);
            if (!holds(x, y, source, result))
                return testing::AssertionFailure()
                       << "at " << x << "," << y << " the result is " << testing::PrintToString(result)
                       << " where the picture has " << testing::PrintToString(source);
        }
    return testing::AssertionSuccess();
}

void ExpectRectangle(TBitmap& bitmap)
{
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            // A black frame one pixel wide around white: at 300 x 200 the black pixels are those
            // with x 0 or 299 or y 0 or 199. The ASSERT leaves this helper at the first wrong
            // pixel, so a bad view gives one failure and not thousands, while the caller goes on.
            const bool edge = x == 0 || y == 0 || x == bitmap.Width() - 1 || y == bitmap.Height() - 1;
            ASSERT_EQ(PixelAt(bitmap, x, y), edge ? kBlack : kWhite) << x << "," << y;
        }
}

// The window once the open of the 300 x 200 `picture` has ended.
void ExpectOpened(Picture& picture)
{
    EXPECT_TRUE(Form1->PlanesAllocated);
    EXPECT_EQ(Form1->PlaneWidth, 300);
    EXPECT_EQ(Form1->PlaneHeight, 200);
    EXPECT_TRUE(PlanesHold(picture));
    EXPECT_TRUE(WorkingPlanesEqualBackup());
    for (TImage* view : {Form1->Image1, Form1->Image2}) {
        EXPECT_EQ(view->Width(), 300);
        EXPECT_EQ(view->Height(), 200);
    }
    // The far corner stands for the whole source view: with random pixels, a picture cut short or
    // turned upside down would almost surely differ here.
    EXPECT_EQ(PixelAt(SourceBitmap(), 299, 199), picture.At(299, 199));
    // Until a filter runs, the result view holds a drawn rectangle, not a copy of the picture.
    ExpectRectangle(ResultBitmap());
    EXPECT_FALSE(Form1->ButtonOpen->Enabled());
    EXPECT_TRUE(Form1->ButtonSave->Enabled());
    EXPECT_EQ(FocusedName(), "Button1");
}

// The window loses its activation and gets it back, as when a person goes to
// another window and returns.
void ActivateAgain()
{
    // Both events are sent, not posted, so the form's handlers have run when this returns and the
    // caller can rely on it before it lets the open continue.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(Window(), &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(Window(), &activate);
}

} // namespace

TEST(OpenCommand, ShowsThePictureFillsThePlanesAndPreparesTheResultView)
{
    TemporaryFolder folder;
    Picture picture(folder, "landscape.bmp", 300, 200);
    RunWindow([&] {
        OpenThroughDialog(picture.path);
        ExpectOpened(picture);
    });
}

// The open waits in nested loops, the dialog's and the reading's, where an
// activation of the window runs FormActivate inside the open: the open ends
// as it does without one.
TEST(OpenCommand, AnActivationWhileItWaitsLeavesTheSameResult)
{
    TemporaryFolder folder;
    Picture picture(folder, "landscape.bmp", 300, 200);
    enum class Activation { None, InTheDialog, DuringTheReading };
    const std::pair<const char*, Activation> cases[] = {
        {"none", Activation::None},
        {"in the dialog", Activation::InTheDialog},
        {"during the reading", Activation::DuringTheReading},
    };
    for (const auto& [name, when] : cases) {
        SCOPED_TRACE(name);
        // Filled only for the case that holds the reading, and declared outside RunWindow so that
        // it outlives the program that reads through it.
        std::optional<LatchedReader> reader;
        TApplicationSources sources;
        if (when == Activation::DuringTheReading)
            sources.Reader = reader.emplace().Reader();
        // `when` is a structured binding, which a lambda cannot capture by reference before C++20,
        // hence the copy under the same name.
        RunWindow(sources, [&, when = when] {
            int activationsInTheOpen = 0;
            // The form's own handler is kept and called from the wrapper, so an activation does
            // its real work and is merely counted. RunWindow starts these steps once the window is
            // active, so the activation at the start is not in the count.
            const TNotifyEvent formActivate = Form1->OnActivate;
            Form1->OnActivate = [&](TObject* Sender) {
                ++activationsInTheOpen;
                formActivate(Sender);
            };
            const ModalWait dialogWait = WhenModalOpens<QFileDialog>([&](QFileDialog* dialog) {
                if (when == Activation::InTheDialog)
                    ActivateAgain();
                dialog->findChild<QLineEdit*>("fileNameEdit")->setText(PathToQString(picture.path));
                static_cast<QDialog*>(dialog)->accept();
            });
            const ModalWait progressWait = WhenProgressShows([&](QDialog&) {
                // Without the latch a progress dialog may still show; it is then left to end by
                // itself.
                if (!reader)
                    return;
                // The activation comes before the release: the other way round, the reading could
                // end first and the activation would fall outside it.
                ActivateAgain();
                reader->Release();
            });
            // Returns only when the whole open has ended, nested loops included, so both waits are
            // set before it and the count is read after it.
            QTest::mouseClick(ControlWidget("ButtonOpen"), Qt::LeftButton);
            // Put back before the counter, which the wrapper captures by reference, goes out of
            // scope.
            Form1->OnActivate = formActivate;
            // Shows that the activation really fell inside the open; without this the two
            // activation cases could pass without testing anything.
            EXPECT_EQ(activationsInTheOpen, when == Activation::None ? 0 : 1);
            ExpectOpened(picture);
        });
    }
}

TEST(OpenCommand, PicturesOfOtherDepthsReachThePlanesAs24Bit)
{
    TemporaryFolder folder;
    QImage indexed(20, 10, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            indexed.setPixel(x, y, (x + y) % 2);
    const std::filesystem::path file = folder.Path() / "paletted.bmp";
    ASSERT_TRUE(indexed.save(PathToQString(file), "BMP"));
    RunWindow([&] {
        OpenThroughDialog(file);
        ASSERT_TRUE(Form1->PlanesAllocated);
        EXPECT_EQ(Form1->PlaneWidth, 20);
        const Pixel first{Form1->Plane[0][0][0], Form1->Plane[1][0][0], Form1->Plane[2][0][0]};
        const Pixel second{Form1->Plane[0][0][1], Form1->Plane[1][0][1], Form1->Plane[2][0][1]};
        // The planes run blue, green, red: qRgb(10, 20, 30) arrives as 30 in plane 0, 20 in plane
        // 1 and 10 in plane 2.
        EXPECT_EQ(first, (Pixel{30, 20, 10}));
        EXPECT_EQ(second, (Pixel{50, 100, 200}));
    });
}

TEST(OpenCommand, CancellingOnlyMovesTheFocus)
{
    RunWindow([&] {
        OpenThroughDialog({});
        EXPECT_EQ(FocusedName(), "Button1");
        EXPECT_FALSE(Form1->PlanesAllocated);
        EXPECT_TRUE(Form1->ButtonOpen->Enabled());
        EXPECT_FALSE(Form1->ButtonSave->Enabled());
        EXPECT_FALSE(Form1->Image2->Picture->HasBitmap());
    });
}

TEST(OpenCommand, RefusedFileIsReportedAndASecondTryOpens)
{
    TemporaryFolder folder;
    // Five bytes are fewer than a BMP file header takes, so the loader cannot accept the file
    // whatever its name says.
    const std::filesystem::path notes = folder.Write("notes.bmp", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
    Picture picture(folder, "good.bmp", 40, 30);
    // The expected text is taken from the loader itself, so the test follows its wording.
    const std::string loaderMessage = ThrownMessage([&notes] { TBitmap().LoadFromFile(notes.c_str()); });
    // ErrorBoxOf gives "" when no box opens, so an empty expected message would let the comparison
    // below pass without any report.
    ASSERT_FALSE(loaderMessage.empty());

    RunWindow([&] {
        const QString box = ErrorBoxOf([&] { OpenThroughDialog(notes); });
        EXPECT_EQ(box.toStdString(), loaderMessage);
        EXPECT_TRUE(Form1->ButtonOpen->Enabled());
        EXPECT_FALSE(Form1->ButtonSave->Enabled());
        EXPECT_FALSE(Form1->PlanesAllocated);
        // A cancelled dialog moves the focus to Button1, but a refused file leaves it on the open
        // button for the next try.
        EXPECT_EQ(FocusedName(), "ButtonOpen");

        OpenThroughDialog(picture.path);
        EXPECT_TRUE(Form1->PlanesAllocated);
        EXPECT_TRUE(PlanesHold(picture));
        EXPECT_FALSE(Form1->ButtonOpen->Enabled());
        EXPECT_EQ(FocusedName(), "Button1");
    });
}

// The text of the tooltip that shows once the pointer rests on "&open".
QString TooltipShownOnOpen()
{
    const QWidget* open = ControlWidget("ButtonOpen");
    // geometry() is relative to the button's parent, so these points fit Window() as long as the
    // button is its direct child. The second move takes the pointer from near the corner to the
    // middle, so that there is movement over the button itself.
    QTest::mouseMove(Window(), open->geometry().topLeft() + QPoint(4, 4));
    QTest::mouseMove(Window(), open->geometry().center());
    // A tooltip appears only after the pointer has rested for a while. If none comes within five
    // seconds the result is "", which fails the caller's comparison.
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000))
        return QString();
    const QString text = QToolTip::text();
    // Hidden so that a later wait for a visible tooltip cannot be met by this one.
    QToolTip::hideText();
    return text;
}

// One picture per run: once it is open, "&open" is disabled, and the pointer
// resting on it says so and how to open another.
TEST(OpenCommand, TheDisabledOpenSaysInItsTooltipHowToOpenAnother)
{
    TemporaryFolder folder;
    Picture picture(folder, "picture.bmp", 40, 30);
    RunWindow([&] {
        EXPECT_EQ(ControlWidget("ButtonOpen")->toolTip(), "");
        OpenPicture(picture.path);
        ASSERT_FALSE(Form1->ButtonOpen->Enabled());
        EXPECT_EQ(TooltipShownOnOpen().toStdString(),
                  "One picture per run. To open another, start the program again, or run: make run PICTURE=FILE");
        EXPECT_EQ(FocusedName(), "Button1");
    });
}

TEST(FilterCommands, OnePixel)
{
    struct Case {
        const char* button;
        Pixel result;
    };
    TemporaryFolder folder;
    Picture picture(folder, "pixel.bmp", 1, 1);
    // Replaces the random pixel by blue 10, green 20, red 30 and saves again, so that the file and
    // the copy PlanesHold compares with agree.
    picture.bitmap.ScanLine(0)[0] = 10;
    picture.bitmap.ScanLine(0)[1] = 20;
    picture.bitmap.ScanLine(0)[2] = 30;
    picture.bitmap.SaveToFile(picture.path.c_str());
    RunWindow([&] {
        OpenThroughDialog(picture.path);
        // Button1 spreads blue over all three channels, giving 10, 10, 10; Button2 puts red in
        // place of blue, giving 30, 20, 30. Had Button2 worked on the first result, it would have
        // given 10, 10, 10 again.
        for (const Case& c : {Case{"Button1", {10, 10, 10}}, Case{"Button2", {30, 20, 30}}}) {
            SCOPED_TRACE(c.button);
            ClickButton(c.button);
            EXPECT_EQ(PixelAt(ResultBitmap(), 0, 0), c.result);
            EXPECT_TRUE(PlanesHold(picture));
            EXPECT_EQ(FocusedName(), c.button);
        }
    });
}

// Every filter starts from the opened picture, never from the last result.
TEST(FilterCommands, EachFilterWorksOnTheOpenedPicture)
{
    struct Case {
        const char* name;
        const char* button;
        // A plain function pointer is enough, because the lambdas given below capture nothing.
        Pixel (*expected)(Pixel);
    };
    // Black and white takes the blue value for all three channels, not a weighted mean of them.
    const auto blackAndWhite = [](Pixel p) { return Pixel{p[0], p[0], p[0]}; };
    const auto purple = [](Pixel p) { return Pixel{p[2], p[1], p[2]}; };
    TemporaryFolder folder;
    Picture picture(folder, "random.bmp", 37, 23);
    RunWindow([&] {
        OpenThroughDialog(picture.path);
        // The order matters: purple computed from a black and white result would be blue's value
        // throughout, and black and white computed from a purple one would be red's.
        for (const Case& c : {Case{"b/w first", "Button1", blackAndWhite}, Case{"purple after b/w", "Button2", purple},
                              Case{"b/w after purple", "Button1", blackAndWhite}}) {
            SCOPED_TRACE(c.name);
            ClickButton(c.button);
            EXPECT_TRUE(EveryResultPixel(picture, [&c](int, int, Pixel source, Pixel result) {
                return result == c.expected(source);
            }));
            EXPECT_TRUE(PlanesHold(picture));
            EXPECT_TRUE(WorkingPlanesEqualBackup());
        }
        EXPECT_EQ(PixelAt(SourceBitmap(), 5, 5), picture.At(5, 5));
    });
}

TEST(FilterCommands, HundredChangesTheMiddleOnlyAndStartsAfreshEachRun)
{
    struct Case {
        int side;
    };
    // The area that may change is x and y from 50 to 149. A side of 256 contains it whole, while a
    // side of 100 ends at 99 and so has only a quarter of it, which tests the cut at the picture's
    // edge.
    for (const Case& c : {Case{256}, Case{100}}) {
        SCOPED_TRACE(c.side);
        TemporaryFolder folder;
        Picture picture(folder, "square.bmp", c.side, c.side);
        RunWindow([&] {
            OpenThroughDialog(picture.path);
            std::vector<std::uint8_t> firstRun;
            for (int run = 0; run < 2; ++run) {
                ClickButton("Button3");
                EXPECT_EQ(FocusedName(), "Button3");
                EXPECT_TRUE(PlanesHold(picture));
                EXPECT_TRUE(EveryResultPixel(picture, [](int x, int y, Pixel source, Pixel result) {
                    // Inside the middle any value is accepted, since the outcome there is random;
                    // outside it a pixel must equal the picture's.
                    const bool middle = y >= 50 && y < 150 && x >= 50 && x < 150;
                    return middle || result == source;
                }));
                const std::vector<std::uint8_t> result = BitmapBytes(ResultBitmap());
                // Pixel 100,100 does not exist in the picture of side 100.
                if (c.side > 100) {
                    // The first step always lands here, made from the picture's own values.
                    EXPECT_EQ(PixelAt(ResultBitmap(), 100, 100)[2], 0);
                }
                // Both runs start from the same planes, so a difference between their results
                // comes from the random numbers and not from leftovers of the first run.
                if (run == 0)
                    firstRun = result;
                else
                    EXPECT_NE(result, firstRun);  // the generator went on
            }
        });
    }
}

TEST(FilterCommands, WithoutAPictureTheButtonsOnlyTakeTheFocus)
{
    RunWindow([&] {
        // Seeding twice with the same value replays the sequence: if a click had drawn even one
        // number, the rand() after the loop would give the second value and not `first`.
        std::srand(5);
        const int first = std::rand();
        std::srand(5);
        for (const char* button : {"Button1", "Button2", "Button3", "Button4", "Button5"}) {
            SCOPED_TRACE(button);
            ClickButton(button);
            EXPECT_EQ(FocusedName(), button);
        }
        EXPECT_EQ(std::rand(), first);  // "hundred" drew nothing
        EXPECT_FALSE(Form1->Image2->Picture->HasBitmap());
        EXPECT_FALSE(Form1->PlanesAllocated);
    });
}

TEST(FilterCommands, FourAndFiveChangeNothing)
{
    TemporaryFolder folder;
    Picture picture(folder, "random.bmp", 20, 20);
    RunWindow([&] {
        OpenThroughDialog(picture.path);
        // Gives the view a filter's result to lose, so that a button that drew the picture or the
        // rectangle again would be noticed.
        ClickButton("Button1");
        std::vector<Pixel> result;
        for (int x = 0; x < 20; ++x)
            result.push_back(PixelAt(ResultBitmap(), x, 7));
        // The same replay of the sequence as above, here to show that neither button draws a
        // random number with a picture open.
        std::srand(9);
        const int next = std::rand();
        std::srand(9);
        for (const char* button : {"Button4", "Button5"}) {
            SCOPED_TRACE(button);
            ClickButton(button);
            for (int x = 0; x < 20; ++x)
                EXPECT_EQ(PixelAt(ResultBitmap(), x, 7), result[static_cast<std::size_t>(x)]);
            EXPECT_TRUE(PlanesHold(picture));
        }
        EXPECT_EQ(std::rand(), next);
    });
}
