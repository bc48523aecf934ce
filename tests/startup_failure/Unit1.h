#pragma once

// Stands in for the window of app/Unit1.h, so that the real entry point meets
// a start-up failure of the kind STARTUP_FAILURE names.

#include <Controls.h>
#include <Forms.h>

class TForm1 : public TForm {
public:
    TButton* ButtonOpen = nullptr;

    explicit TForm1(TComponent* Owner);

    // The entry point's other calls, which a start-up failure never reaches.
    static void MakeOperationsFolder(const String&) {}
    void OpenAtFirstActivation(const String&) {}
    void RunOperationsIn(const String&) {}
    void LoadBuiltOperations(const String&) {}
    bool WatchOwnOperations(const String&) { return false; }
};

inline bool RunsFromItsBuildFolder()
{
    return false;
}

inline String OwnOperationsFolder()
{
    return {};
}

inline String ProgramBuildFolder()
{
    return {};
}

extern TForm1* Form1;
