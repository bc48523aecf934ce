#pragma once

#include "BackgroundReading.h"
#include "Controls.h"
#include "Description.h"
#include "String.h"

#include <optional>

// The file-open dialog for pictures: a detailed list of files with a preview
// of the selected or typed picture beside it, read by `reader` (our own
// loader, or a test's), and the picture's size and kind under it. It offers
// the pictures of every kind the loader reads, each kind on its own, and all
// files.
class TOpenPictureDialog : public TComponent {
public:
    TOpenPictureDialog(TComponent* Owner, const TComponentDescription& description, PictureReader reader);

    // Shows the dialog modally in InitialDir(); true when the user confirmed
    // a file, false when the dialog was cancelled or closed.
    bool Execute();
    // The full path of the last confirmed file.
    const String& FileName() const { return fileName_; }

    const String& InitialDir() const { return initialDir_; }
    // Where the dialog opens the next time it runs; a folder that does not
    // exist is kept all the same.
    void SetInitialDir(const String& folder) { initialDir_ = folder; }

    // For a picture named on the command line, and for tests and benchmarks
    // that run the open command without a person: the next Execute() shows
    // nothing and returns true with `fileName`, as if it had been chosen and
    // confirmed. Later calls show the dialog again.
    void ConfirmNextExecute(const String& fileName) { confirmedNext_ = fileName; }

private:
    // Shows the dialog; true with fileName_ set when a file was confirmed.
    bool ShowDialog();

    const PictureReader reader_;
    std::optional<String> confirmedNext_;
    String fileName_;
    String initialDir_;
};
