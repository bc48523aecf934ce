#include <Unit1.h>

#include <Exception.h>
#include <Forms.h>

#include <clocale>

int main()
{
    // Dates and times in the names of saved pictures follow the user's region.
    std::setlocale(LC_ALL, "");
    try {
        Application->Initialize();
        Application->CreateForm<TForm1>(&Form1);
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
