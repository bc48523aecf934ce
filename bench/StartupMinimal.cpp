// The smallest Qt Widgets program with a window: one button.

#include <QApplication>
#include <QPushButton>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QPushButton button("button");
    button.show();
    return QApplication::exec();
}
