#pragma once

#include "BackgroundReading.h"
#include "Controls.h"
#include "Description.h"
#include "Exception.h"
#include "PictureFile.h"
#include "String.h"
#include "SysUtils.h"

#include <concepts>
#include <functional>
#include <span>
#include <vector>

class TForm;

// The window's closing is asked first; CanClose, true on entry, lets it close.
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A field or handler of a window class, found by the name the window
// description gives it. Exactly one of the three functions is set.
struct TPublishedMember {
    const char* Name;
    // Stores the component in the field; false when it is of another class.
    std::function<bool(TForm& form, TComponent* component)> SetField;
    std::function<void(TForm& form, TObject* Sender)> Notify;
    std::function<void(TForm& form, TObject* Sender, bool& CanClose)> CloseQuery;
};

template <class Form, class Component>
    requires std::derived_from<Form, TForm> && std::derived_from<Component, TComponent>
TPublishedMember Published(const char* name, Component* Form::*field)
{
    return {name,
            [field](TForm& form, TComponent* component) {
                auto* typed = dynamic_cast<Component*>(component);
                static_cast<Form&>(form).*field = typed;
                return typed != nullptr;
            },
            {},
            {}};
}

template <class Form>
    requires std::derived_from<Form, TForm>
TPublishedMember Published(const char* name, void (Form::*handler)(TObject*))
{
    return {name,
            {},
            [handler](TForm& form, TObject* Sender) { (static_cast<Form&>(form).*handler)(Sender); },
            {}};
}

template <class Form>
    requires std::derived_from<Form, TForm>
TPublishedMember Published(const char* name, void (Form::*handler)(TObject*, bool&))
{
    return {name,
            {},
            {},
            [handler](TForm& form, TObject* Sender, bool& CanClose) {
                (static_cast<Form&>(form).*handler)(Sender, CanClose);
            }};
}

// A top-level window, built from its description.
class TForm : public TWinControl {
public:
    ~TForm() override;

    TNotifyEvent OnActivate;
    TCloseQueryEvent OnCloseQuery;

protected:
    explicit TForm(TComponent* Owner);

    // Gives the window its properties, builds its controls and components in
    // the description's order, stores each in the field of its name and binds
    // the handlers by name. Raises Exception for a class, field, parent or
    // handler that it cannot find.
    void Build(const TFormDescription& description, std::span<const TPublishedMember> members);

private:
    friend class FormWidget;
    friend class TApplication;

    void Show();
    void Activated();
    void Deactivated();
    // Asks OnCloseQuery; true lets the window close.
    bool CloseQuery();
    void Closed();

    std::vector<TWinControl*> tabOrder_;
    bool active_ = false;
};

// Where the application's pictures and dates come from.
struct TApplicationSources {
    // Reads the pictures that the window's views open and its picture
    // dialog previews, on threads of their own.
    PictureReader Reader = [](const String& fileName, ReadingProgress& progress) {
        return ReadPictureFile(fileName, progress);
    };
    // What the date and time functions below read; never null. A test's
    // must outlive the application's use of it, up to the next Initialize.
    DateTimeSource* Clock = &SystemDateTime();
};

// The one application object. It exists before main runs and owns the
// forms it creates.
class TApplication : public TComponent {
public:
    TApplication();

    // Prepares the window system; the first call of a program. `sources` are
    // the system's unless a test gives its own: the forms created from now on
    // read their pictures through its reader (their views as
    // ReadWithProgressWindow does), and the date and time functions below
    // read its clock.
    void Initialize(TApplicationSources sources = {});

    // Creates a form owned by the application and stores it in *reference
    // before it returns; the first form created becomes the main window.
    template <class Form>
        requires std::derived_from<Form, TForm>
    void CreateForm(Form** reference)
    {
        *reference = new Form(this);
        if (!mainForm_)
            mainForm_ = *reference;
    }

    // Shows the main window and hands each event to its handler, one at a
    // time, until the main window has closed.
    void Run();

    // A modal error box with the exception's message. It waits in a nested
    // loop, so timers and activations go on meanwhile.
    void ShowException(const Exception& E);
    // The same box for a warning: what a command that succeeded left at risk.
    void ShowWarning(const String& message);

    // The full path of the program's own file.
    String ExeName() const;

    // For a start that ends before any window, with status 1: one line on
    // standard error, "piaskownica cannot start: " and the reason.
    void ReportCannotStart(const String& reason) const;

    // What Initialize was given last, or the system's before it.
    const PictureReader& Reader() const { return sources_.Reader; }
    DateTimeSource& Clock() const { return *sources_.Clock; }

protected:
    void Notification(TComponent* component) override;

private:
    friend class TForm;
    // Once, on the window's thread: Shutdown then runs as the process ends.
    static void ArmShutdown();
    // Destroys the forms, then the window system's side.
    static void Shutdown();

    TForm* mainForm_ = nullptr;
    TApplicationSources sources_;
};

extern TApplication* const Application;

// The run-time library's date and time, from the application's clock: the
// present moment, the regional texts and the 24-hour one (see
// DateTimeSource). Time and Date both give the present moment; TimeToStr and
// DateToStr take the part they show.
TDateTime Time();
TDateTime Date();
String TimeToStr(TDateTime time);
String DateToStr(TDateTime date);
String TimeToStr24(TDateTime time);
