#include "BuildBox.h"

#include <QtBridge.h>

#include <QCoreApplication>
#include <QMessageBox>

#include <algorithm>

namespace {

// Between the window's frame and the box under it.
constexpr int kBoxGap = 8;

} // namespace

BuildBox::BuildBox(QWidget* window) : window_(window) {}

BuildBox::~BuildBox()
{
    delete box_;
}

void BuildBox::Say(const QString& file, const QString& text)
{
    if (text.isEmpty())
        failures_.erase(file);
    else
        failures_[file] = Failure{text, ++failuresSaid_};
    const auto latest = std::max_element(failures_.begin(), failures_.end(), [](const auto& a, const auto& b) {
        return a.second.at < b.second.at;
    });
    if (latest != failures_.end())
        Show(latest->second.text);
    else if (box_)
        box_->hide();
}

void BuildBox::Show(const QString& text)
{
    if (!box_) {
        box_ = new QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), QString(), QMessageBox::Ok,
                               window_);
        box_->setTextFormat(Qt::PlainText);
        ButtonsClickedByEnter(*box_);
        box_->setWindowModality(Qt::NonModal);
        // The person is typing in the editor: the box must not take the keys.
        box_->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    box_->setText(text);
    // Under the window, so that both pictures stay in sight.
    box_->adjustSize();
    if (!box_->isVisible()) {
        const QRect frame = window_->frameGeometry();
        box_->move(frame.left(), frame.bottom() + kBoxGap);
    }
    KeepOnScreen(*box_, box_->size());
    box_->show();
}
