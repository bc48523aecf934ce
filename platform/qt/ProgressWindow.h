#pragma once

#include "Graphics.h"
#include "String.h"

// The window's picture reading, for LoadFromFile: `fileName` is read on a
// worker thread into a bitmap of its own while the window's thread waits, and
// the bitmap (ReadInBackground's) is handed over here, on the window's thread, once complete. A
// reading that takes about half a second shows a small application-modal
// progress window over the program: the file's name, a bar of the rows read
// and Cancel. Meanwhile only Cancel, Escape, repaints and timers are handled;
// any other input to the program's windows is dropped. Cancel or Escape
// raises EAbort once the reader has stopped; the reader's own exceptions are
// raised here as the reader raised them.
TBitmap ReadShowingProgress(const String& fileName);

