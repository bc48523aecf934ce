#include "Dialogs.h"

#include "QtBridge.h"

#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QSplitter>

#include <utility>

namespace {

// Beside the file list: the selected picture scaled to fit, and its size.
class PicturePreview : public QLabel {
public:
    explicit PicturePreview(QWidget* parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("preview"));
        setAlignment(Qt::AlignCenter);
        setMinimumSize(180, 180);
        setWordWrap(true);
    }

    void ShowFile(const QString& path)
    {
        QImageReader reader(path);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            setPixmap({});
            setText(tr("No preview"));
            return;
        }
        const QSize fit = picture.size().boundedTo(minimumSize());
        setPixmap(QPixmap::fromImage(picture.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        setToolTip(tr("%1 × %2 pixels").arg(picture.width()).arg(picture.height()));
    }
};

} // namespace

TOpenPictureDialog::TOpenPictureDialog(TComponent* Owner, const TComponentDescription&) : TComponent(Owner) {}

bool TOpenPictureDialog::Execute()
{
    if (confirmedNext_) {
        fileName_ = *std::exchange(confirmedNext_, std::nullopt);
        return true;
    }
    auto* owner = dynamic_cast<TControl*>(Owner());
    QFileDialog dialog(owner ? WidgetOf(*owner) : nullptr);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("All files (*)")});
    if (!initialDir_.IsEmpty())
        dialog.setDirectory(QFile::decodeName(initialDir_.c_str()));

    auto* preview = new PicturePreview(&dialog);
    if (auto* files = dialog.findChild<QSplitter*>())
        files->addWidget(preview);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &PicturePreview::ShowFile);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    fileName_ = String(QFile::encodeName(dialog.selectedFiles().value(0)).toStdString());
    return true;
}
