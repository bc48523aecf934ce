#include "Dialogs.h"

#include "AreaMean.h"
#include "BackgroundReading.h"
#include "BusyCursor.h"
#include "Exception.h"
#include "PictureFile.h"
#include "PosixFile.h"
#include "QtBridge.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QSize>
#include <QSplitter>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>


namespace {

// Larger pictures are not read for a preview: their size is shown instead.
constexpr std::int64_t kMostPreviewPixels = 16 * 1024 * 1024;
// The preview follows a typed name once typing pauses this long.
constexpr int kTypingPauseMs = 400;
constexpr int kPreviewSide = 200;

std::int64_t PixelsOf(const PictureInfo& info)
{
    return std::int64_t{info.Width} * info.Height;
}

// A file as the preview last read it: a file replaced, rewritten or gone
// since then is read again.
struct PathVersion {
    QString path;
    FileVersion version;

    bool operator==(const PathVersion&) const = default;
};

PathVersion VersionAt(const QString& path)
{
    return {path, VersionOf(FromQString(path))};
}

// What the preview's reading of one file found.
struct PreviewFound {
    // The picture's size and kind, or why our loader refuses the file.
    String info;
    // The picture cut down to at most twice the preview's side, as rows of
    // blue, green and red bytes; none for a picture too large.
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The words for a failure of the preview's reading.
const FailureWords previewWords{"Not enough memory to preview this picture.", "The picture could not be previewed: ",
                                "The picture could not be previewed: an exception of an unknown kind.",
                                FailureWords::Ending::AsThrown};

// Cuts `bitmap` down by area means, by the least power of two that brings
// both sides within twice the preview's.
void CutDown(const TBitmap& bitmap, PreviewFound& found)
{
    if (bitmap.Width() == 0 || bitmap.Height() == 0)
        return;
    int factor = 1;
    while (BlocksOf(bitmap.Width(), factor) > 2 * kPreviewSide || BlocksOf(bitmap.Height(), factor) > 2 * kPreviewSide)
        factor *= 2;
    found.width = BlocksOf(bitmap.Width(), factor);
    found.height = BlocksOf(bitmap.Height(), factor);
    found.pixels.resize(std::size_t(3) * found.width * found.height);
    const PixelRows rows{bitmap.ScanLine(0), bitmap.RowBytes(), bitmap.Width(), bitmap.Height()};
    ReduceByAreaMean(rows, factor, {0, 0, found.width, found.height}, found.pixels.data(), 3 * found.width);
}

// On the reading's own thread, without Qt: the headers, then the picture,
// whose bitmap goes as soon as it is cut down.
void ReadForPreview(const String& fileName, const PictureReader& reader, ReadingProgress& progress,
                    PreviewFound& found)
{
    try {
        const PictureInfo info = ReadPictureInfo(fileName, progress);
        found.info = std::to_string(info.Width) + " × " + std::to_string(info.Height) + ", " + info.Kind.str();
        if (PixelsOf(info) <= kMostPreviewPixels)
            CutDown(reader(fileName, progress), found);
    } catch (...) {
        found.info = FailureMessage(std::current_exception(), previewWords);
    }
}

// The cut-down picture scaled smoothly to fit the preview.
QPixmap Fitted(const PreviewFound& found)
{
    if (found.pixels.empty())
        return {};
    const QImage rows(found.pixels.data(), found.width, found.height, 3 * found.width, QImage::Format_BGR888);
    return QPixmap::fromImage(rows.scaled(rows.size().boundedTo(QSize(kPreviewSide, kPreviewSide)),
                                          Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Beside the file list: the selected picture scaled to fit, and under it the
// picture's size and kind, or why our loader refuses the file. The file is
// read in the background: a new selection lets the reading under way go,
// asked to stop, and the next begins on its own thread once that one has
// ended and given back its memory. Neither waits for the other here.
class PicturePreview : public QWidget {
public:
    PicturePreview(QWidget* parent, PictureReader reader) : QWidget(parent), reader_(std::move(reader))
    {
        setObjectName(QStringLiteral("preview"));
        picture_->setObjectName(QStringLiteral("previewPicture"));
        picture_->setAlignment(Qt::AlignCenter);
        picture_->setMinimumSize(kPreviewSide, kPreviewSide);
        info_->setObjectName(QStringLiteral("previewInfo"));
        info_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        info_->setFixedWidth(kPreviewSide);
        info_->setTextFormat(Qt::PlainText);
        info_->setWordWrap(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(picture_, 1);
        layout->addWidget(info_);
    }

    void ShowFile(const QString& path)
    {
        const PathVersion version = VersionAt(path);
        if (version == wanted_)
            return;
        wanted_ = version;
        picture_->clear();
        SetInfo({}, {});
        reading_.reset();
        StartReading();
    }

private:
    void StartReading()
    {
        if (!wanted_.version.IsFile())
            return;
        // Shared with the job, which may outlive this preview.
        found_ = std::make_shared<PreviewFound>();
        readingOf_ = wanted_;
        reading_ = std::make_unique<BackgroundReading>(
            [found = found_, fileName = FromQString(wanted_.path), reader = reader_](ReadingProgress& progress) {
                ReadForPreview(fileName, reader, progress, *found);
            },
            [this] { ReadingEnded(); });
    }

    void ReadingEnded()
    {
        picture_->setPixmap(Fitted(*found_));
        SetInfo(ToQString(found_->info), readingOf_.path);
        found_.reset();
    }

    // Wrapped to the preview's width. The path of the file at `path`, where
    // a message quotes it, is cut to the file's name, shortened in the middle where it is too long, so that
    // the reason always shows in full; the whole message is the tooltip.
    void SetInfo(const QString& text, const QString& path)
    {
        QString shown = text;
        if (!path.isEmpty()) {
            const QString quotes = QStringLiteral("\"\"");
            const QString name = info_->fontMetrics().elidedText(
                QFileInfo(path).fileName(), Qt::ElideMiddle,
                info_->width() - info_->fontMetrics().horizontalAdvance(quotes));
            shown.replace(ToQString(Quoted(FromQString(path))), quotes.front() + name + quotes.back());
        }
        info_->setText(shown);
        info_->setToolTip(shown == text ? QString() : text);
    }

    // Each reading's job takes a copy of its own to its thread.
    const PictureReader reader_;
    QLabel* picture_ = new QLabel(this);
    QLabel* info_ = new QLabel(this);
    // The file the selection or the typed name leads to.
    PathVersion wanted_;
    // The file of the reading under way.
    PathVersion readingOf_;
    // Written by the reading under way; read once it has ended.
    std::shared_ptr<PreviewFound> found_;
    std::unique_ptr<BackgroundReading> reading_;
};

// The widest of a column's header and its cells, as the view would lay them
// out by their contents.
int ColumnWidthNeeded(const QTreeView& files, int column)
{
    const QAbstractItemView& cells = files;  // where the hint is public
    return std::max(cells.sizeHintForColumn(column), files.header()->sectionSizeHint(column));
}

// Widens the dialog, up to its screen's width, until every column of the
// detailed file list shows in full beside the preview, then gives each column
// the width it needs; the name column keeps any width it has beyond that.
void FitColumns(QFileDialog& dialog, QTreeView& files)
{
    QHeaderView& header = *files.header();
    int needed = 0;
    for (int column = 0; column < header.count(); ++column)
        if (!header.isSectionHidden(column))
            needed += column == 0 ? std::max(header.sectionSize(0), ColumnWidthNeeded(files, 0))
                                  : ColumnWidthNeeded(files, column);
    const int missing = needed - files.viewport()->width();
    if (missing > 0) {
        const int widest = dialog.screen() ? dialog.screen()->availableGeometry().width() : dialog.width() + missing;
        const QSize wider(std::min(dialog.width() + missing, widest), dialog.height());
        KeepOnScreen(dialog, wider);
        dialog.resize(wider);
    }
    header.resizeSection(0, std::max(header.sectionSize(0), ColumnWidthNeeded(files, 0)));
    for (int column = 1; column < header.count(); ++column)
        header.resizeSection(column, ColumnWidthNeeded(files, column));
}

// Lays out the preview beside the detailed file list and keeps the list's
// columns readable whenever a folder's entries have come in.
void AddPreview(QFileDialog& dialog, const PictureReader& reader)
{
    auto* preview = new PicturePreview(&dialog, reader);
    auto* splitter = dialog.findChild<QSplitter*>();
    auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (splitter) {
        splitter->addWidget(preview);
        // Room the dialog gains goes to the file list.
        for (int index = 0; index < splitter->count(); ++index)
            splitter->setStretchFactor(index, splitter->widget(index) == preview || index == 0 ? 0 : 1);
    }
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &PicturePreview::ShowFile);
    if (files && model)
        QObject::connect(model, &QFileSystemModel::directoryLoaded, files, [&dialog, files] {
            // The view takes the new entries in its next pass through the loop.
            QTimer::singleShot(0, files, [&dialog, files] { FitColumns(dialog, *files); });
        });
    if (name) {
        auto* typingPaused = new QTimer(preview);
        typingPaused->setSingleShot(true);
        typingPaused->setInterval(kTypingPauseMs);
        QObject::connect(name, &QLineEdit::textEdited, typingPaused, qOverload<>(&QTimer::start));
        QObject::connect(typingPaused, &QTimer::timeout, preview, [&dialog, name, preview] {
            preview->ShowFile(dialog.directory().absoluteFilePath(name->text()));
        });
    }
}

} // namespace

TOpenPictureDialog::TOpenPictureDialog(TComponent* Owner, const TComponentDescription&, PictureReader reader)
    : TComponent(Owner), reader_(std::move(reader))
{
}

bool TOpenPictureDialog::Execute()
{
    if (!confirmedNext_)
        return ShowDialog();
    fileName_ = *std::exchange(confirmedNext_, std::nullopt);
    return true;
}

bool TOpenPictureDialog::ShowDialog()
{
    auto* owner = dynamic_cast<TControl*>(Owner());
    QFileDialog dialog(owner ? WidgetOf(*owner) : nullptr);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    QStringList filters;
    for (const String& filter : PictureFileFilters())
        filters.append(ToQString(filter));
    dialog.setNameFilters(filters);
    if (!initialDir_.IsEmpty())
        dialog.setDirectory(ToQString(initialDir_));
    AddPreview(dialog, reader_);

    const NormalCursorWhileModal normalCursor;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    fileName_ = FromQString(dialog.selectedFiles().value(0));
    return true;
}
