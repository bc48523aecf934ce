#include "Forms.h"

#include "Dialogs.h"
#include "ExtCtrls.h"
#include "ProgressWindow.h"
#include "QtBridge.h"
#include "StopSignals.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

TApplication theApplication;

// From the window system's start to its end.
std::unique_ptr<StopSignals> stopSignals;

// QApplication keeps referring to its arguments for as long as it lives.
int qtArgc = 1;
std::string qtProgramName;
char* qtArgv[] = {nullptr, nullptr};

// Qt's messages while its application object is made. A fatal one (no
// display, no platform plugin) would abort the program: instead its text and
// the warnings that led to it become one line on standard error, and the
// program ends with status 1. Once Qt has started, the messages held meanwhile
// go on to the handler that was there before, as if never held.
class StartupMessages {
public:
    StartupMessages() { previous_ = qInstallMessageHandler(Catch); }
    ~StartupMessages()
    {
        qInstallMessageHandler(previous_);
        for (const Held& message : held_) {
            const QMessageLogContext context(message.file, message.line, message.function, message.category);
            previous_(message.type, context, message.text);
        }
        held_.clear();
    }
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

private:
    struct Held {
        QtMsgType type;
        const char* file;
        int line;
        const char* function;
        const char* category;
        QString text;
    };

    static void Catch(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtFatalMsg) {
            held_.push_back({type, context.file, context.line, context.function, context.category, text});
            return;
        }
        QStringList reasons;
        for (const Held& message : held_)
            if (message.type == QtWarningMsg || message.type == QtCriticalMsg)
                reasons << OneLine(message.text);
        reasons << OneLine(text);
        Application->ReportCannotStart(FromQString(reasons.join("; ")));
        // Qt stopped halfway through making its application object: nothing
        // of the program has begun, and nothing is left to end in order.
        std::_Exit(1);
    }

    static QString OneLine(const QString& text)
    {
        QString line = text.simplified();
        if (line.endsWith('.'))
            line.chop(1);
        return line;
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Held> held_;
};

using ControlFactory = TControl* (*)(TForm& form, TWinControl* parent, const TControlDescription& description);
using ComponentFactory = TComponent* (*)(TForm& form, const TComponentDescription& description);

template <class Control>
TControl* NewControl(TForm& form, TWinControl* parent, const TControlDescription& description)
{
    return new Control(&form, parent, description);
}

template <class Component>
TComponent* NewComponent(TForm& form, const TComponentDescription& description)
{
    return new Component(&form, description);
}

// The views and the picture dialog read with the reader the application was
// given as they were made.
TControl* NewImage(TForm& form, TWinControl* parent, const TControlDescription& description)
{
    return new TImage(&form, parent, description, [reader = Application->Reader()](const String& fileName) {
        return ReadWithProgressWindow(fileName, reader);
    });
}

TComponent* NewPictureDialog(TForm& form, const TComponentDescription& description)
{
    return new TOpenPictureDialog(&form, description, Application->Reader());
}

const std::map<std::string_view, ControlFactory> controlClasses = {
    {"TPanel", NewControl<TPanel>},
    {"TImage", NewImage},
    {"TButton", NewControl<TButton>},
};

const std::map<std::string_view, ComponentFactory> componentClasses = {
    {"TTimer", NewComponent<TTimer>},
    {"TOpenPictureDialog", NewPictureDialog},
};

template <class Factory>
Factory FactoryOf(const std::map<std::string_view, Factory>& classes, const char* name, const char* className)
{
    const auto found = classes.find(className);
    if (found == classes.end())
        throw Exception(String("The window description makes ") + name + " a " + className
                        + ", a class this program cannot build.");
    return found->second;
}

// The object whose event the description binds, if its class has that event.
template <class Raiser>
Raiser& EventRaiser(TComponent* component, const char* name, const char* className, const char* event)
{
    auto* raiser = dynamic_cast<Raiser*>(component);
    if (!raiser)
        throw Exception(String("The window description binds an ") + event + " event of " + name + ", a "
                        + className + ", which has none.");
    return *raiser;
}

// Looks up the window class's members by the description's names and
// explains in its exceptions what the description asks for that is missing.
class MemberBinder {
public:
    MemberBinder(TForm& form, const char* className, std::span<const TPublishedMember> members)
        : form_(form), className_(className), members_(members)
    {
    }

    void StoreField(const char* name, const char* componentClass, TComponent* component)
    {
        const TPublishedMember* member = Find(name);
        if (!member || !member->SetField)
            throw Exception(className_ + " has no field " + name + " for the " + componentClass
                            + " of that name in its window description.");
        if (!member->SetField(form_, component))
            throw Exception(className_ + "'s field " + name + " cannot hold the " + componentClass
                            + " that the window description makes it.");
        stored_.insert(name);
    }

    TNotifyEvent Notify(const char* handler, const char* owner, const char* event) const
    {
        const TPublishedMember* member = Find(handler);
        if (!member || !member->Notify)
            throw MissingHandler(handler, owner, event);
        return [&form = form_, notify = member->Notify](TObject* Sender) { notify(form, Sender); };
    }

    TCloseQueryEvent CloseQuery(const char* handler, const char* owner) const
    {
        const TPublishedMember* member = Find(handler);
        if (!member || !member->CloseQuery)
            throw MissingHandler(handler, owner, "OnCloseQuery");
        return [&form = form_, closeQuery = member->CloseQuery](TObject* Sender, bool& CanClose) {
            closeQuery(form, Sender, CanClose);
        };
    }

    // Every field must have been given its component.
    void RequireAllFieldsStored() const
    {
        for (const TPublishedMember& member : members_)
            if (member.SetField && !stored_.contains(member.Name))
                throw Exception(className_ + " has a field " + member.Name
                                + " that its window description does not describe.");
    }

private:
    const TPublishedMember* Find(const char* name) const
    {
        const auto found = std::find_if(members_.begin(), members_.end(),
                                        [name](const TPublishedMember& member) {
                                            return std::strcmp(member.Name, name) == 0;
                                        });
        return found == members_.end() ? nullptr : &*found;
    }

    Exception MissingHandler(const char* handler, const char* owner, const char* event) const
    {
        return Exception(String("The window description binds the ") + event + " event of " + owner + " to "
                         + handler + ", which " + className_ + " does not have as a handler of that event.");
    }

    TForm& form_;
    String className_;
    std::span<const TPublishedMember> members_;
    std::set<std::string_view> stored_;
};

// The window's own properties: title, place, size, font and icon.
void DescribeWindow(QWidget* window, const TFormDescription& description)
{
    window->setObjectName(QString::fromLatin1(description.Name));
    window->setWindowTitle(ToQString(description.Caption));
    window->move(description.Left, description.Top);
    window->resize(description.ClientWidth, description.ClientHeight);
    QFont font(ToQString(description.FontFamily), description.FontPointSize);
    font.setStyleHint(QFont::SansSerif);
    window->setFont(font);
    if (description.Icon) {
        const QIcon icon(QPixmap(description.Icon));
        window->setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
    }
}

// Builds the controls in the description's order, each inside a panel or the
// window described before it; gives those with a place in the Tab order, in
// that order.
std::vector<TWinControl*> BuildControls(TForm& form, std::span<const TControlDescription> controls,
                                        MemberBinder& binder)
{
    std::map<std::string_view, TWinControl*> parents = {{"", &form}};
    std::vector<std::pair<int, TWinControl*>> tabStops;
    for (const TControlDescription& row : controls) {
        const ControlFactory factory = FactoryOf(controlClasses, row.Name, row.ClassName);
        const auto parent = parents.find(row.Parent);
        if (parent == parents.end())
            throw Exception(String("The window description places ") + row.Name + " in " + row.Parent
                            + ", which is no panel or window described before it.");
        TControl* control = factory(form, parent->second, row);
        binder.StoreField(row.Name, row.ClassName, control);
        if (auto* container = dynamic_cast<TWinControl*>(control)) {
            parents.emplace(row.Name, container);
            if (row.TabOrder >= 0)
                tabStops.emplace_back(row.TabOrder, container);
        }
        if (*row.OnClick)
            EventRaiser<TButton>(control, row.Name, row.ClassName, "OnClick").OnClick =
                binder.Notify(row.OnClick, row.Name, "OnClick");
    }
    std::stable_sort(tabStops.begin(), tabStops.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TWinControl*> inTabOrder;
    for (const auto& [order, control] : tabStops)
        inTabOrder.push_back(control);
    return inTabOrder;
}

void BuildComponents(TForm& form, std::span<const TComponentDescription> components, MemberBinder& binder)
{
    for (const TComponentDescription& row : components) {
        TComponent* component = FactoryOf(componentClasses, row.Name, row.ClassName)(form, row);
        binder.StoreField(row.Name, row.ClassName, component);
        if (*row.OnTimer)
            EventRaiser<TTimer>(component, row.Name, row.ClassName, "OnTimer").OnTimer =
                binder.Notify(row.OnTimer, row.Name, "OnTimer");
    }
}

// A modal box over the main window while it shows.
void ShowMessageBox(QMessageBox::Icon icon, const String& message, TForm* mainForm)
{
    QWidget* window = mainForm ? WidgetOf(*mainForm) : nullptr;
    QMessageBox box(icon, QCoreApplication::applicationName(), ToQString(message), QMessageBox::Ok,
                    window && window->isVisible() ? window : nullptr);
    box.setTextFormat(Qt::PlainText);
    ButtonsClickedByEnter(box);
    box.exec();
}

} // namespace

TApplication* const Application = &theApplication;

TForm::TForm(TComponent* Owner) : TWinControl(Owner, new FormWidget(*this)) {}

TForm::~TForm()
{
    // The widgets go first: the controls' objects stay valid while they die.
    delete WidgetOf(*this);
}

void TForm::Build(const TFormDescription& description, std::span<const TPublishedMember> members)
{
    DescribeWindow(WidgetOf(*this), description);

    MemberBinder binder(*this, description.ClassName, members);
    for (TWinControl* control : BuildControls(*this, description.Controls, binder)) {
        if (!tabOrder_.empty())
            QWidget::setTabOrder(WidgetOf(*tabOrder_.back()), WidgetOf(*control));
        tabOrder_.push_back(control);
    }
    BuildComponents(*this, description.Components, binder);
    binder.RequireAllFieldsStored();

    if (*description.OnActivate)
        OnActivate = binder.Notify(description.OnActivate, description.Name, "OnActivate");
    if (*description.OnCloseQuery)
        OnCloseQuery = binder.CloseQuery(description.OnCloseQuery, description.Name);
}

void TForm::Show()
{
    QWidget* window = WidgetOf(*this);
    static_cast<FormWidget*>(window)->ShowInPlace();
    window->activateWindow();
    if (!window->focusWidget()) {
        const auto first = std::find_if(tabOrder_.begin(), tabOrder_.end(), [](TWinControl* control) {
            const QWidget* widget = WidgetOf(*control);
            return widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
        });
        if (first != tabOrder_.end())
            (*first)->SetFocus();
    }
    // Where no window manager activates the window, this is its activation;
    // where one does, its WindowActivate finds the window active already.
    Activated();
}

void TForm::Activated()
{
    if (active_)
        return;
    active_ = true;
    Dispatch([this] {
        if (OnActivate)
            OnActivate(this);
    });
}

void TForm::Deactivated()
{
    active_ = false;
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    const bool completed = Dispatch([this, &canClose] {
        if (OnCloseQuery)
            OnCloseQuery(this, canClose);
    });
    return completed && canClose;
}

void TForm::Closed()
{
    if (Application->mainForm_ == this)
        QCoreApplication::quit();
}

TApplication::TApplication() : TComponent(nullptr) {}

void TApplication::Initialize(TApplicationSources sources)
{
    // A write beyond the file-size limit (ulimit -f) then fails with EFBIG,
    // and the save reports it, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    sources_ = std::move(sources);
    if (QCoreApplication::instance())
        return;
    qtProgramName = ExtractFileName(ExeName()).str();
    qtArgv[0] = qtProgramName.data();
    {
        const StartupMessages startup;
        new QApplication(qtArgc, qtArgv);
    }
    QApplication::setQuitOnLastWindowClosed(false);
    // The program keeps no state. Qt's own settings, such as the file
    // dialog's history, last folder and view, get a folder that can never be
    // made (not even by root), so they are neither read nor written.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    // A stop asked from outside closes the window as its close button would,
    // once the loop runs: the planes are freed, the builds and folders of the
    // operations go, and the program ends with status 0.
    stopSignals = std::make_unique<StopSignals>([this] {
        if (mainForm_)
            WidgetOf(*mainForm_)->close();
    });
    ArmShutdown();
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    mainForm_->Show();
    QApplication::exec();
}

void TApplication::ShowException(const Exception& E)
{
    ShowMessageBox(QMessageBox::Critical, E.Message(), mainForm_);
}

void TApplication::ShowWarning(const String& message)
{
    ShowMessageBox(QMessageBox::Warning, message, mainForm_);
}

String TApplication::ExeName() const
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length < 0)
        throw EFOpenError("The program cannot find its own file: /proc/self/exe cannot be read.");
    return String(std::string(path, static_cast<std::size_t>(length)));
}

void TApplication::ReportCannotStart(const String& reason) const
{
    std::fprintf(stderr, "%s cannot start: %s\n", ExtractFileName(ExeName()).c_str(), reason.c_str());
    std::fflush(stderr);
}

void TApplication::Notification(TComponent* component)
{
    if (component == mainForm_)
        mainForm_ = nullptr;
}

void TApplication::ArmShutdown()
{
    // The forms and Qt's application object must die while what they use
    // still exists, and Qt makes its statics lazily, at any event. Whether
    // main returns or a handler calls exit, the language ends the exiting
    // thread's thread-local objects before any static object and before any
    // exit routine, so a thread-local of the window's thread, made once here,
    // shuts down ahead of everything Qt will have made by then.
    struct ShutdownAtThreadEnd {
        ~ShutdownAtThreadEnd() { TApplication::Shutdown(); }
    };
    static thread_local ShutdownAtThreadEnd shutdown;
}

void TApplication::Shutdown()
{
    Application->DestroyComponents();
    stopSignals.reset();
    delete QCoreApplication::instance();
}

TDateTime Time()
{
    return Application->Clock().Now();
}

TDateTime Date()
{
    return Application->Clock().Now();
}

String TimeToStr(TDateTime time)
{
    return Application->Clock().TimeToStr(time);
}

String DateToStr(TDateTime date)
{
    return Application->Clock().DateToStr(date);
}

String TimeToStr24(TDateTime time)
{
    return Application->Clock().TimeToStr24(time);
}
