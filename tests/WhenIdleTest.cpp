#include <WindowTesting.h>

#include <Forms.h>
#include <Unit1.h>
#include <WhenIdle.h>

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include <string>
#include <vector>

namespace {

// A window of no controls.
class TEmptyForm : public TForm {
public:
    explicit TEmptyForm(TComponent* Owner) : TForm(Owner) {}
};

} // namespace

// Two steps wait while a box is open, one of them for a window that is
// destroyed before the box closes: only the main window's step runs, once the
// box has closed.
TEST(WhenIdle, AWaitingStepRunsOnceTheBoxHasClosedUnlessItsWindowIsGone)
{
    RunWindow([] {
        auto* other = new TEmptyForm(Application);
        std::vector<std::string> ran;
        std::vector<std::string> ranWhileOpen;
        const ModalWait wait = WhenModalOpens<QMessageBox>([&](QMessageBox* box) {
            RunWhenIdle(*other, [&ran] { ran.push_back("the other window's"); });
            RunWhenIdle(*Form1, [&ran] { ran.push_back("the main window's"); });
            RunPendingEvents();
            ranWhileOpen = ran;
            delete other;
            box->accept();
        });
        Application->ShowException(Exception("waiting"));
        EXPECT_TRUE(ranWhileOpen.empty());
        EXPECT_TRUE(QTest::qWaitFor([&ran] { return !ran.empty(); }, 10000));
        RunPendingEvents();
        EXPECT_EQ(ran, std::vector<std::string>{"the main window's"});
    });
}
