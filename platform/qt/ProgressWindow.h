#pragma once

#include "Graphics.h"
#include "String.h"

// How the window loads a picture (LoadFromFile's loader): `fileName` is
// read on a thread of its own into a bitmap of its own while the window's
// thread goes on with its events, and the bitmap is handed over here once
// complete. A reading that takes half a second shows a small
// application-modal progress window over the program: the file's name, a
// bar of the rows read and Cancel. Meanwhile only Cancel, Escape, repaints
// and timers are handled; any other input to the program's windows is
// dropped. Once the picture's headers tell a large picture, the wait cursor
// shows. Cancel or Escape raises EAbort at once, leaving the reading to stop
// and free what it holds on its own thread; the reader's own exceptions are
// raised here as the reader raised them.
TBitmap ReadWithProgressWindow(const String& fileName);
