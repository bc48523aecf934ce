#include "ResultRecord.h"

void TResultRecord::Opened()
{
    // The memory of the result before goes with the picture it belonged to.
    *before_.GetBitmap() = TBitmap();
    hasBefore_ = false;
    showsResult_ = false;
    keptInChange_ = false;
    Changed(Change::Before);
}

void TResultRecord::BeginChange()
{
    inChange_ = true;
    // A change that begins at the open's rectangle has no result before it.
    keptInChange_ = !showsResult_;
}

void TResultRecord::EndChange()
{
    inChange_ = false;
    keptInChange_ = false;
}

void TResultRecord::Show(TBitmap& shown, const std::function<bool(const TBitmap&)>& showsAlready,
                         const std::function<void()>& write)
{
    if (showsResult_ && showsAlready(shown))
        return;
    const bool keeps = showsResult_ && !keptInChange_;
    TBitmap& before = *before_.GetBitmap();
    if (keeps) {
        // The first result kept after an open takes memory of its own, black
        // until it is written.
        if (before.Width() != shown.Width() || before.Height() != shown.Height())
            before.SetSize(shown.Width(), shown.Height());
        before.ExchangePixels(shown);
    }
    try {
        write();
    } catch (...) {
        if (keeps)
            before.ExchangePixels(shown);
        throw;
    }
    showsResult_ = true;
    if (!keeps)
        return;
    hasBefore_ = true;
    keptInChange_ = inChange_;
    Changed(Change::Before);
}

void TResultRecord::SetLastRun(const String& text)
{
    lastRun_ = text;
    Changed(Change::LastRun);
}

void TResultRecord::Changed(Change change) const
{
    if (OnChange)
        OnChange(change);
}
