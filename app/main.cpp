#include <Unit1.h>

#include <Exception.h>
#include <Forms.h>
#include <PosixFile.h>
#include <SysUtils.h>

#include <clocale>
#include <string_view>

#include <unistd.h>

namespace {

// What the command line asks for, its paths taken from the folder the
// program was started in; empty where it asks nothing.
struct CommandLine {
    String Picture;
    String OperationsFolder;
};

const char kUsage[] = "piaskownica [--operations DIR] [FILE]";

CommandLine ReadCommandLine(int argc, char* argv[])
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--operations") {
            if (++i == argc)
                throw Exception(String("--operations needs the folder of the operation files: ") + kUsage);
            line.OperationsFolder = ExpandFileName(argv[i]);
        } else if (line.Picture.IsEmpty()) {
            line.Picture = ExpandFileName(argv[i]);
        } else {
            throw Exception(String("One picture per run, and more were given: ") + kUsage);
        }
    }
    return line;
}

// A folder of one's own is watched only where the program can build its
// files; it is ready, its files made from their templates, before any window.
void MakeOperationsFolder(const String& folder)
{
    if (!RunsFromItsBuildFolder())
        throw Exception("--operations needs the program in the bin folder of the build that made it, "
                        + Quoted(ProgramBuildFolder() + "/bin") + ", which builds the operations: make run "
                        "OPERATIONS=DIR runs it so.");
    TForm1::MakeOperationsFolder(folder);
}

} // namespace

// piaskownica [--operations DIR] [FILE]: FILE opens once the window is first
// active; run from its build folder, it rebuilds the operation files of DIR,
// or of the checkout's operations folder, as they are saved.
int main(int argc, char* argv[])
{
    // Dates and times in the names of saved pictures follow the user's region.
    std::setlocale(LC_ALL, "");
    CommandLine line;
    try {
        line = ReadCommandLine(argc, argv);
        if (!line.OperationsFolder.IsEmpty())
            MakeOperationsFolder(line.OperationsFolder);
    } catch (const Exception& E) {
        Application->ReportCannotStart(E.Message());
        return 1;
    }
    try {
        Application->Initialize();
        Application->CreateForm<TForm1>(&Form1);
        if (!line.Picture.IsEmpty())
            Form1->OpenAtFirstActivation(line.Picture);
        // The runner and the modules of the operations of one's own are built
        // beside the program; from its build folder, it rebuilds the modules
        // as their files are saved.
        const String folder = ExtractFilePath(Application->ExeName());
        const String runner = folder + "piaskownica-runner";
        const String operations = line.OperationsFolder.IsEmpty() ? OwnOperationsFolder() : line.OperationsFolder;
        if (::access(runner.c_str(), X_OK) == 0) {
            Form1->RunOperationsIn(runner);
            if (!RunsFromItsBuildFolder() || !Form1->WatchOwnOperations(operations))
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
