// A module's compile as the watch runs it: its output kept within a bound
// however long, a process that ends, and a compiler that runs out of the
// memory a build may take.

#include <ModuleBuild.h>
#include <QtBridge.h>
#include <TemporaryFolder.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <optional>
#include <span>
#include <string>

namespace {

// Handed to every CompilerOutput and ModuleBuild below. The places expected of FirstPlace are
// lines that begin with this path; an error line in a header gives none.
const QString kOwnFile = "operations/Button4.cpp";

// `text` given in pieces of `piece` bytes, as a pipe may give it.
CompilerOutput Fed(const std::string& text, std::size_t piece)
{
    // The last piece is cut to what is left of the text, and Finish comes before anything is read,
    // since a text may stop without a line end, as the one ending in "done" does.
    CompilerOutput output(kOwnFile);
    for (std::size_t at = 0; at < text.size(); at += piece)
        output.Add(text.data() + at, std::min(piece, text.size() - at));
    output.Finish();
    return output;
}

// The file `name` of `text` in `folder`, as the compiler is given it.
QString Source(const TemporaryFolder& folder, const std::string& name, const std::string& text)
{
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return PathToQString(folder.Write(name, bytes));
}

std::string Lines(const std::string& line, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += line + "\n";
    return lines;
}

} // namespace

// What is kept of the output, whatever its length and however it arrives.
TEST(CompilerOutput, KeepsTheFirstErrorThePlaceAndTheTailWithinItsBound)
{
    // 40000 lines of 45 bytes with their line ends, so 1.8 MB each time it is used.
    const std::string warnings = Lines("header.h:1:1: warning: something is odd here", 40000);
    struct Case {
        const char* what;
        std::string text;
        std::string firstError;
        std::string firstPlace;
    };
    // An error line has to be told from a warning and from "internal compiler error", which has no
    // "error:" and leaves both results empty. The prefix "a.h:1:1: error: " is 16 bytes, so the
    // two-megabyte line is expected cut to exactly kLineBytes, prefix included.
    const Case cases[] = {
        {"an error after megabytes of warnings",
         warnings + "operations/Button4.cpp:8:16: error: 'x' was not declared\n" + warnings,
         "operations/Button4.cpp:8:16: error: 'x' was not declared", "operations/Button4.cpp:8:16: error: 'x' was not declared"},
        {"an error in a header, its place in the file before it",
         "header.h: In instantiation of 'f':\noperations/Button4.cpp:12:3:   required from here\n"
         "header.h:5:1: error: no match\n",
         "header.h:5:1: error: no match", "operations/Button4.cpp:12:3:   required from here"},
        {"no line that names an error", warnings + "g++: internal compiler error\n", "", ""},
        {"warnings alone, without a last line end", warnings + "done", "", ""},
        {"an error line of two megabytes", "a.h:1:1: error: " + std::string(2 << 20, 'x') + "\n",
         "a.h:1:1: error: " + std::string(CompilerOutput::kLineBytes - 16, 'x'), ""},
    };
    // Pieces of 7 bytes split lines and the word "error:" between calls of Add, while pieces of
    // 65536 bytes bring many lines at once; the results must be the same.
    for (const Case& test : cases)
        for (const std::size_t piece : {std::size_t{7}, std::size_t{65536}}) {
            SCOPED_TRACE(std::string(test.what) + ", in pieces of " + std::to_string(piece));
            const CompilerOutput output = Fed(test.text, piece);
            EXPECT_EQ(output.FirstError().toStdString(), test.firstError);
            EXPECT_EQ(output.FirstPlace().toStdString(), test.firstPlace);
            // A text shorter than kTailBytes is expected whole. Without the minimum the unsigned
            // subtraction below would wrap and substr would throw.
            const std::size_t tail = std::min<std::size_t>(test.text.size(), CompilerOutput::kTailBytes);
            EXPECT_EQ(output.Tail().toStdString(), test.text.substr(test.text.size() - tail));
        }
}

// A compile's output is read as it comes and what is kept has its bound; the
// outcome follows the exit status, and a command that cannot start says why.
// A compiler that runs out of the memory a build may take, as one that reads
// /dev/zero does at once, says so, as does the driver of one killed; an
// error that only quotes those words is an error.
TEST(ModuleBuild, EndsWithTheOutcomeAndTheOutputKept)
{
    int argc = 1;
    char name[] = "module_build_test";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    const TemporaryFolder folder;
    const QString object = PathToQString(folder.Path() / "built.o");
    struct Case {
        QStringList command;
        ModuleBuild::Outcome outcome;
        const char* firstError;
    };
    const Case cases[] = {
        {{"/bin/sh", "-c", "head -c 1500000 /dev/zero | tr '\\0' 'w'; echo; echo 'operations/Button4.cpp:1:1: error: late'"},
         ModuleBuild::Outcome::Built, "operations/Button4.cpp:1:1: error: late"},
        {{"/bin/sh", "-c", "echo 'x.cpp:2:2: error: bad' >&2; exit 1"}, ModuleBuild::Outcome::Failed,
         "x.cpp:2:2: error: bad"},
        {{"/no/such/compiler"}, ModuleBuild::Outcome::CannotStart, ""},
        {{CXX_COMPILER, "-c", "-o", object, Source(folder, "Zeros.cpp", "#include \"/dev/zero\"\n")},
         ModuleBuild::Outcome::OutOfMemory, ""},
        {{CXX_COMPILER, "-c", "-o", object, Source(folder, "Answer.cpp", "int Answer() { return 42; }\n")},
         ModuleBuild::Outcome::Built, ""},
        {{"/bin/sh", "-c", "echo 'g++: fatal error: Killed signal terminated program cc1plus' >&2; exit 1"},
         ModuleBuild::Outcome::OutOfMemory, "g++: fatal error: Killed signal terminated program cc1plus"},
        {{"/bin/sh", "-c", "echo 'x.cpp:1:2: error: #error virtual memory exhausted' >&2; exit 1"},
         ModuleBuild::Outcome::Failed, "x.cpp:1:2: error: #error virtual memory exhausted"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command.join(' ').toStdString());
        std::optional<ModuleBuild::Outcome> outcome;
        std::string firstError;
        qsizetype tail = 0;
        const ModuleBuild build(test.command, "/", kOwnFile, 60000, ModuleBuild::Output::CopiedToStandardError, [&](const ModuleBuild::Result& result) {
            outcome = result.outcome;
            firstError = result.output.FirstError().toStdString();
            tail = result.output.Tail().size();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60000));
        EXPECT_EQ(*outcome, test.outcome);
        EXPECT_EQ(firstError, test.firstError);
        EXPECT_LE(tail, CompilerOutput::kTailBytes);
    }
}

// The words of a command as the build folder's compile_commands.json writes
// it, for a folder of any name but one with a double quote: nothing in a name
// is taken for anything but its characters.
TEST(CompileCommandWords, AreTheWordsTheShellWouldGiveTheCompiler)
{
    struct Case {
        QString command;
        QStringList words;
    };
    const Case cases[] = {
        {"/usr/bin/c++  -O3 -c a.cpp", {"/usr/bin/c++", "-O3", "-c", "a.cpp"}},
        {R"(c++ -I"/tmp/it's \$$(touch pwned) x/planes" -include "/b/a b/pch.hxx")",
         {"c++", "-I/tmp/it's $(touch pwned) x/planes", "-include", "/b/a b/pch.hxx"}},
        {R"('a b'c d\ e "" -DPRICE=$$$$5)", {"a bc", "d e", "", "-DPRICE=$$5"}},
        {R"("a\"b\\c\d\`e")", {R"(a"b\c\d`e)"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command.toStdString());
        EXPECT_EQ(CompileCommandWords(test.command), test.words);
    }
}
