#pragma once

#include <QPointer>
#include <QString>

#include <map>

class QMessageBox;
class QWidget;

// The one box beside the window for every watched file whose last build
// failed: it shows the text of the latest failure of a file that has not
// built since, does not block the window, and closes once there is none.
class BuildBox {
public:
    // The window the box belongs to, and opens under.
    explicit BuildBox(QWidget* window);
    ~BuildBox();
    BuildBox(const BuildBox&) = delete;
    BuildBox& operator=(const BuildBox&) = delete;

    // The box's text for `file`; empty when its build no longer fails.
    void Say(const QString& file, const QString& text);

private:
    struct Failure {
        QString text;
        // Counts the failures, so that the latest shows.
        int at;
    };

    void Show(const QString& text);

    QWidget* window_;
    std::map<QString, Failure> failures_;
    int failuresSaid_ = 0;
    // Its window's child, which may go first.
    QPointer<QMessageBox> box_;
};
