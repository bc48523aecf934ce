#include "WindowTesting.h"

#include <Unit1.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

void RunWindow(const std::function<void()>& steps, const std::function<void()>& beforeRun)
{
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
    if (beforeRun)
        beforeRun();
    QTimer::singleShot(0, [&steps] {
        // Keys reach a window, and its accelerators answer, once it is active.
        if (!QTest::qWaitForWindowActive(Window()))
            qFatal("The window did not become active.");
        steps();
        if (Window()->isVisible())
            Window()->close();
    });
    Application->Run();
    delete Form1;
    Form1 = nullptr;
}

QWidget* Window()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("Form1"))
            return widget;
    return nullptr;
}

QString FocusedName()
{
    const QWidget* focused = Window()->focusWidget();
    return focused ? focused->objectName() : QString();
}

void PressAcceleratorAndWaitOutItsClick(Qt::Key letter)
{
    // Keys reach the accelerators only while the window is active, and the
    // offscreen platform activates no window when a dialog closes.
    Window()->activateWindow();
    if (!QTest::qWaitForWindowActive(Window()))
        qFatal("The window did not become active.");
    TButton* witness = Form1->ButtonExit;
    const TNotifyEvent exit = witness->OnClick;
    bool witnessed = false;
    witness->OnClick = [&witnessed](TObject*) { witnessed = true; };
    QTest::keyClick(Window(), letter, Qt::AltModifier);
    QTest::keyClick(Window(), Qt::Key_X, Qt::AltModifier);
    // A busy machine may take longer than the pressed moment to click.
    const bool clicked = QTest::qWaitFor([&witnessed] { return witnessed; }, 5000);
    witness->OnClick = exit;
    if (!clicked)
        qFatal("Alt+X did not click e&xit.");
}

void RunPendingEvents()
{
    bool arrived = false;
    QObject sentinel;
    QMetaObject::invokeMethod(&sentinel, [&arrived] { arrived = true; }, Qt::QueuedConnection);
    while (!arrived)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void OpenPicture(const std::filesystem::path& file)
{
    Form1->OpenPictureDialog1->ConfirmNextExecute(file.c_str());
    QTest::mouseClick(ControlWidget("ButtonOpen"), Qt::LeftButton);
}

void OpenThroughDialog(const std::filesystem::path& file)
{
    const ModalWait wait = WhenModalOpens<QFileDialog>([file](QFileDialog* dialog) {
        QDialog* asDialog = dialog;  // accept() and reject() are public only as a QDialog
        if (file.empty())
            return asDialog->reject();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name)
            qFatal("The picture dialog has no file name field.");
        name->setText(QString::fromStdString(file.string()));
        asDialog->accept();
    });
    QTest::mouseClick(ControlWidget("ButtonOpen"), Qt::LeftButton);
}

QString ErrorBoxOf(const std::function<void()>& action)
{
    QString text;
    bool shown = false;
    const ModalWait wait = WhenModalOpens<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        shown = true;
        box->accept();
    });
    action();
    RunPendingEvents();
    return shown ? text : QString();
}
