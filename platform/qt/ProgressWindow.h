#pragma once

#include "Graphics.h"
#include "PictureFile.h"
#include "String.h"

#include <functional>

// Reads a picture file, telling `progress` how far it has come.
using TPictureReader = std::function<TBitmap(const String& fileName, ReadingProgress& progress)>;

// The window's picture reading, for LoadFromFile: `fileName` is read on a
// worker thread into a bitmap of its own while the window's thread waits, and
// the bitmap is handed over here, on the window's thread, once complete. A
// reading that takes about half a second shows a small application-modal
// progress window over the program: the file's name, a bar of the rows read
// and Cancel. Meanwhile only Cancel, Escape, repaints and timers are handled;
// any other input to the program's windows is dropped. Cancel or Escape
// raises EAbort once the reader has stopped; the reader's own exceptions are
// raised here as the reader raised them.
TBitmap ReadShowingProgress(const String& fileName);

// For tests: the reader that ReadShowingProgress runs from now on, instead of
// ReadPictureFile; an empty one brings ReadPictureFile back.
void ReadPicturesThrough(TPictureReader reader);
