#include <Unit1.h>

#include <Exception.h>
#include <Forms.h>
#include <SysUtils.h>

#include <clocale>

#include <unistd.h>

// piaskownica [FILE]: FILE, taken from the folder the program was started in,
// opens once the window is first active.
int main(int argc, char* argv[])
{
    // Dates and times in the names of saved pictures follow the user's region.
    std::setlocale(LC_ALL, "");
    try {
        Application->Initialize();
        Application->CreateForm<TForm1>(&Form1);
        if (argc > 1)
            Form1->OpenAtFirstActivation(ExpandFileName(argv[1]));
        // The runner and the modules of the operations of one's own are built
        // beside the program; from its build folder, it rebuilds the modules
        // as their files are saved.
        const String folder = ExtractFilePath(Application->ExeName());
        const String runner = folder + "piaskownica-runner";
        if (::access(runner.c_str(), X_OK) == 0) {
            Form1->RunOperationsIn(runner);
            if (!RunsFromItsBuildFolder() || !Form1->WatchOwnOperations(OwnOperationsFolder()))
                Form1->LoadBuiltOperations(folder + "operations");
        }
        Application->Run();
    } catch (const Exception& E) {
        Application->ShowException(E);
    } catch (...) {
        try {
            throw Exception("");
        } catch (const Exception& E) {
            Application->ShowException(E);
        }
    }
    return 0;
}
