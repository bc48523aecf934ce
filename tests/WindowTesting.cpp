#include "WindowTesting.h"

#include <Unit1.h>

#include <QTest>

void RunWindow(const std::function<void()>& steps)
{
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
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
