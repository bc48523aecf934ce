// The program's peak memory on an 8192 x 8192 picture: the window started as
// the entry point starts it, then "&open", "b/w", "purple" and "&save", beside
// the same window with no picture, each as a process of its own; the views
// are then zoomed to the scale at which the whole picture fits. Prints both
// peaks (the largest resident set, as getrusage gives it) and what the picture
// adds, in units of its pixel bytes 3 * W * H; then the same for "&open" alone
// of a JPEG photo of that size, upright and to be turned a quarter round.
// Then the same for the picture dialog showing the preview of a 4096 x 4096
// picture, the largest it reads. Then the first run without "purple", whose
// result is the only one, so that no result before it is kept: what the
// result before adds. Last, the first run again with the comparison window
// opened (F2) once the views are at their fit scale, and what it adds over
// that run; and once more with the window showing the result before beside
// the result now (B).
//
//     build/bench/peak_memory

#include "TemporaryCopy.h"

#include <Comparison.h>
#include <PatternedBitmap.h>
#include <PictureEncoding.h>
#include <QtBridge.h>
#include <Unit1.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QTreeView>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 8192;

// Ctrl and the wheel over the result view, far enough for the whole
// picture to fit both views, with the reduced copies that this takes.
void ZoomToTheFitScale()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* view = window->findChild<QWidget*>(QStringLiteral("Image2"))) {
            const QPoint at(128, 128);
            QWheelEvent wheel(at, view->mapToGlobal(at), {}, {0, -120 * 16}, Qt::NoButton, Qt::ControlModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
            QApplication::processEvents();
        }
}

// Opens the comparison window, at its own fit scale, on `pair`, and every
// event up to its exact paint.
void OpenTheComparisonWindow(ComparedPair pair)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("Form1")) {
            window->activateWindow();
            QTest::keyClick(window, Qt::Key_F2);
            // A figure without the window would tell nothing.
            auto* comparison = window->findChild<QWidget*>(QStringLiteral("Comparison"));
            if (!comparison)
                std::exit(1);
            if (pair == ComparedPair::BeforeAndNow)
                QTest::keyClick(comparison, Qt::Key_B);
        }
    for (int pass = 0; pass < 3; ++pass)
        QApplication::processEvents();
}

// What is done with the picture once the window is shown.
enum class Steps { OpenOnly, OneResult, EveryCommand, EveryCommandAndComparison, EveryCommandAndBeforeAndNow };

// The entry point's steps, with the commands run once the window is shown,
// and the window closed after them.
void RunWindow(const char* picture, Steps steps)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
    QTimer::singleShot(0, [picture, steps] {
        if (picture) {
            Form1->OpenPictureDialog1->ConfirmNextExecute(picture);
            Form1->ButtonOpenClick(nullptr);
            if (steps != Steps::OpenOnly) {
                Form1->Button1Click(nullptr);
                if (steps != Steps::OneResult)
                    Form1->Button2Click(nullptr);
                Form1->ButtonSaveClick(nullptr);
                ZoomToTheFitScale();
            }
            if (steps == Steps::EveryCommandAndComparison)
                OpenTheComparisonWindow(ComparedPair::SourceAndResult);
            if (steps == Steps::EveryCommandAndBeforeAndNow)
                OpenTheComparisonWindow(ComparedPair::BeforeAndNow);
        }
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("Form1"))
                window->close();
    });
    Application->Run();
}

// The picture as a JPEG photo, upright and with an EXIF orientation that
// asks for a quarter turn.
void WritePhotos(const char* upright, const char* turned)
{
    const TBitmap picture = PatternedBitmap(kSide, kSide);
    const auto write = [&picture](const char* path, const JpegOptions& options) {
        const std::vector<std::uint8_t> file = EncodeJpeg(picture, options);
        std::FILE* out = std::fopen(path, "wb");
        if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0)
            std::exit(1);
    };
    write(upright, {});
    JpegOptions turnedOptions;
    turnedOptions.app1 = ExifWithOrientation(6);
    write(turned, turnedOptions);
}

constexpr int kPreviewSide = 4096;

// Once the picture dialog shows, makes `picture` its current file, and
// cancels the dialog when the preview shows the picture.
void PreviewWhenTheDialogShows(const QString& picture)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, picture] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* files = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
        auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
        if (!files || !model)
            return;
        const QModelIndex file = model->index(picture);
        if (files->currentIndex() != file)
            return files->setCurrentIndex(file);
        if (dialog->findChild<QLabel*>(QStringLiteral("previewPicture"))->pixmap().isNull())
            return;
        poll->deleteLater();
        static_cast<QDialog*>(dialog)->reject();
    });
    poll->start(10);
}

// The window started as the entry point starts it, and the picture dialog
// run on the folder of `picture` until its preview shows it.
void PreviewInTheDialog(const char* picture)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
    QTimer::singleShot(0, [picture] {
        Form1->OpenPictureDialog1->SetInitialDir(fs::path(picture).parent_path().c_str());
        PreviewWhenTheDialogShows(PathToQString(picture));
        Form1->ButtonOpenClick(nullptr);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("Form1"))
                window->close();
    });
    Application->Run();
}

} // namespace

int main(int argc, char** argv)
{
    if (RunningAsTemporaryCopy()) {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "picture")
            PatternedBitmap(kSide, kSide).SaveToFile(argv[2]);
        else if (mode == "photos")
            WritePhotos(argv[2], argv[3]);
        else if (mode == "open")
            RunWindow(argv[2], Steps::OpenOnly);
        else if (mode == "preview picture")
            PatternedBitmap(kPreviewSide, kPreviewSide).SaveToFile(argv[2]);
        else if (mode == "preview")
            PreviewInTheDialog(argv[2]);
        else if (mode == "one result")
            RunWindow(argv[2], Steps::OneResult);
        else if (mode == "comparison")
            RunWindow(argv[2], Steps::EveryCommandAndComparison);
        else if (mode == "before and now")
            RunWindow(argv[2], Steps::EveryCommandAndBeforeAndNow);
        else
            RunWindow(mode == "commands" ? argv[2] : nullptr, Steps::EveryCommand);
        return 0;
    }

    // The copies run in a folder of their own, since "&save" writes beside
    // the program. This process stays small: a new program starts with the
    // peak of the one that started it.
    const TemporaryProgramFolder folder;
    const std::string picture = (folder.Path() / "picture.bmp").string();
    if (folder.Run({"picture", picture}).exitCode != 0)
        return 1;
    const TemporaryProgramFolder::Finished empty = folder.Run({"window"});
    const TemporaryProgramFolder::Finished full = folder.Run({"commands", picture});
    if (empty.exitCode != 0 || full.exitCode != 0)
        return 1;

    // ru_maxrss is in kilobytes.
    const double pixelBytes = 3.0 * kSide * kSide;
    const double added = 1024.0 * static_cast<double>(full.usage.ru_maxrss - empty.usage.ru_maxrss);
    std::printf("peak without a picture: %ld kB\n", empty.usage.ru_maxrss);
    std::printf("peak after open, b/w, purple, save of %d x %d: %ld kB\n", kSide, kSide, full.usage.ru_maxrss);
    std::printf("added by the picture: %.0f bytes = %.3f x 3*W*H\n", added, added / pixelBytes);

    const std::string upright = (folder.Path() / "upright.jpg").string();
    const std::string turned = (folder.Path() / "turned.jpg").string();
    if (folder.Run({"photos", upright, turned}).exitCode != 0)
        return 1;
    for (const auto& [name, photo] : {std::pair{"upright", upright}, std::pair{"turned", turned}}) {
        const TemporaryProgramFolder::Finished opened = folder.Run({"open", photo});
        if (opened.exitCode != 0)
            return 1;
        const double photoAdded = 1024.0 * static_cast<double>(opened.usage.ru_maxrss - empty.usage.ru_maxrss);
        std::printf("added by opening the %s JPEG photo: %.0f bytes = %.3f x 3*W*H\n", name, photoAdded,
                    photoAdded / pixelBytes);
    }
    // In a folder of its own, which the dialog lists.
    const fs::path previewFolder = folder.Path() / "preview";
    fs::create_directory(previewFolder);
    const std::string previewed = (previewFolder / "previewed.bmp").string();
    if (folder.Run({"preview picture", previewed}).exitCode != 0)
        return 1;
    const TemporaryProgramFolder::Finished preview = folder.Run({"preview", previewed});
    if (preview.exitCode != 0)
        return 1;
    const double previewBytes = 3.0 * kPreviewSide * kPreviewSide;
    const double previewAdded = 1024.0 * static_cast<double>(preview.usage.ru_maxrss - empty.usage.ru_maxrss);
    std::printf("peak with the dialog's preview of %d x %d: %ld kB, added %.3f x 3*W*H\n", kPreviewSide,
                kPreviewSide, preview.usage.ru_maxrss, previewAdded / previewBytes);

    const TemporaryProgramFolder::Finished oneResult = folder.Run({"one result", picture});
    if (oneResult.exitCode != 0)
        return 1;
    const double beforeAdded = 1024.0 * static_cast<double>(full.usage.ru_maxrss - oneResult.usage.ru_maxrss);
    std::printf("peak after open, b/w, save, with no result before: %ld kB; the result before purple's adds %.0f "
                "bytes = %.3f x 3*W*H\n",
                oneResult.usage.ru_maxrss, beforeAdded, beforeAdded / pixelBytes);

    const std::pair<const char*, const char*> windows[] = {
        {"comparison", "peak with the comparison window open at its fit scale as well"},
        {"before and now", "peak with the comparison window on before and now"}};
    for (const auto& [mode, line] : windows) {
        const TemporaryProgramFolder::Finished compared = folder.Run({mode, picture});
        if (compared.exitCode != 0)
            return 1;
        const double windowAdded = 1024.0 * static_cast<double>(compared.usage.ru_maxrss - full.usage.ru_maxrss);
        std::printf("%s: %ld kB, added %.0f bytes = %.3f x 3*W*H\n", line, compared.usage.ru_maxrss, windowAdded,
                    windowAdded / pixelBytes);
    }
    return 0;
}
