#pragma once

#include "Graphics.h"
#include "String.h"

#include <functional>

// What the result view showed before its latest change, for the comparison
// of the result before with the result now. A change is a new result of
// other bytes than the one shown: a filter, a press of "4" or "5", a new
// build's result. The rectangle that an open draws is no result, so the
// first result after an open has none before it. Results shown between
// BeginChange and EndChange, such as those of a parameter while it is
// dragged, are one change: the result before is the one shown when it
// began. The result before takes the memory of one more picture while there
// is one.
class TResultRecord {
public:
    // A new picture is open: no result yet, and none before.
    void Opened();

    // Results shown from here to EndChange are one change.
    void BeginChange();
    void EndChange();

    // Shows a new result in `shown`, the result view's bitmap, which `write`
    // then writes in full through ScanLine, as a result of other bytes than
    // those shown, unless `showsAlready` says that `shown` has them: no
    // change, and nothing is written. What `shown` held becomes the result
    // before, its memory kept: `write` writes into the memory of the result
    // before it, which it no longer needs. An exception from `write`, which
    // raises before it writes (the fault of the operation that gave the
    // result), leaves both as they were.
    void Show(TBitmap& shown, const std::function<bool(const TBitmap&)>& showsAlready,
              const std::function<void()>& write);

    // Whether there is a result before the latest change.
    bool HasBefore() const { return hasBefore_; }
    // The result before it; an empty bitmap while there is none.
    TPicture& Before() { return before_; }

    // What ran last to give a result, for the comparison window: "4
    // (optimised): 12.3 ms".
    const String& LastRun() const { return lastRun_; }
    void SetLastRun(const String& text);

    // What changed.
    enum class Change { Before, LastRun };
    // Called after the result before or the last run changed.
    std::function<void(Change)> OnChange;

private:
    void Changed(Change change) const;

    TPicture before_;
    bool hasBefore_ = false;
    // Whether the view shows a result, and not the open's rectangle.
    bool showsResult_ = false;
    bool inChange_ = false;
    // Whether the change under way has kept its result before already.
    bool keptInChange_ = false;
    String lastRun_;
};
