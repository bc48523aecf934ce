// The documents as a reader meets them: every operation file they show is a
// file of examples/, which the tests build and run, byte for byte; none is
// shown unmarked; and the tables of measured figures are the rows that
// scripts/measure measures.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = SOURCE_DIR;

std::string Contents(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const fs::path& file)
{
    std::istringstream text(Contents(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// The README and every document of docs/, as the checkout names them.
std::vector<fs::path> Documents()
{
    std::vector<fs::path> documents{"README.md"};
    for (const auto& entry : fs::directory_iterator(kSource / "docs"))
        if (entry.path().extension() == ".md")
            documents.push_back(fs::relative(entry.path(), kSource));
    std::sort(documents.begin(), documents.end());
    return documents;
}

// A fenced block of a document that the line before it marks as a whole
// operation file: <!-- operation file: examples/NAME.cpp -->.
struct ShownFile {
    std::string where;  // document:line of the marker
    fs::path file;
    std::string text;   // the block's lines, each ended by a newline
};

const std::regex kMarker(R"(<!-- operation file: (\S+) -->)");

// Every marked block of the documents, and every line outside them that
// begins an operation's function: one shown without its mark.
struct DocumentsRead {
    std::vector<ShownFile> shown;
    std::vector<std::string> unmarked;
};

DocumentsRead ReadDocuments()
{
    DocumentsRead read;
    for (const fs::path& document : Documents()) {
        const std::vector<std::string> lines = Lines(kSource / document);
        for (std::size_t at = 0; at < lines.size(); ++at) {
            std::smatch marker;
            if (std::regex_match(lines[at], marker, kMarker) && at + 1 < lines.size() &&
                lines[at + 1].starts_with("```")) {
                ShownFile shown{document.string() + ":" + std::to_string(at + 1), marker[1].str(), {}};
                for (at += 2; at < lines.size() && lines[at] != "```"; ++at)
                    shown.text += lines[at] + "\n";
                read.shown.push_back(shown);
            } else if (lines[at].find("void Button4Operation(") != std::string::npos ||
                       lines[at].find("void Button5Operation(") != std::string::npos) {
                read.unmarked.push_back(document.string() + ":" + std::to_string(at + 1));
            }
        }
    }
    return read;
}

} // namespace

TEST(Documents, ShowEachOperationFileAsItStandsInExamples)
{
    const DocumentsRead read = ReadDocuments();
    ASSERT_FALSE(read.shown.empty());
    for (const ShownFile& shown : read.shown) {
        EXPECT_EQ(shown.file.parent_path(), "examples") << shown.where << " shows " << shown.file;
        EXPECT_EQ(shown.text, Contents(kSource / shown.file)) << shown.where << " shows " << shown.file
                                                              << " otherwise than the file stands";
    }
}

TEST(Documents, MarkEveryOperationFileTheyShow)
{
    for (const std::string& where : ReadDocuments().unmarked)
        ADD_FAILURE() << where << " shows an operation's function outside a block marked with its file";
}

namespace {

// A row of bench/figures.tsv, which scripts/measure reads.
struct Figure {
    std::string section, figure, stated, unit, measured, command, pick, take;
};

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (std::size_t tab; (tab = line.find('\t', begin)) != std::string::npos; begin = tab + 1)
        fields.push_back(line.substr(begin, tab - begin));
    fields.push_back(line.substr(begin));
    return fields;
}

std::vector<Figure> Figures()
{
    const std::vector<std::string> lines = Lines(kSource / "bench" / "figures.tsv");
    EXPECT_EQ(lines.at(0), "section\tfigure\tstated\tunit\tmeasured\tcommand\tpick\ttake");
    std::vector<Figure> figures;
    for (std::size_t at = 1; at < lines.size(); ++at) {
        const std::vector<std::string> fields = Fields(lines[at]);
        EXPECT_EQ(fields.size(), 8u) << "bench/figures.tsv:" << at + 1;
        if (fields.size() == 8)
            figures.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]});
    }
    return figures;
}

// The row of performance.md's tables that shows `figure`; a bar inside a
// cell would end it.
std::string TableRow(const Figure& figure)
{
    std::string command;
    for (const char c : figure.command)
        command += c == '|' ? std::string("\\|") : std::string(1, c);
    return "| " + figure.figure + " | " + figure.stated + " " + figure.unit + " | " + figure.measured + " | `" +
           command + "` |";
}

const std::string kFiguresHeader = "| figure | three runs | measured | command |";

// The rows of performance.md's tables of figures, each under the heading
// it stands in.
std::map<std::string, std::vector<std::string>> DocumentedRows()
{
    std::map<std::string, std::vector<std::string>> rows;
    std::string heading;
    bool inTable = false;
    for (const std::string& line : Lines(kSource / "docs" / "performance.md")) {
        if (line.starts_with("#")) {
            heading = line.substr(line.find(' ') + 1);
        } else if (line == kFiguresHeader) {
            inTable = true;
        } else if (inTable && line.starts_with("|")) {
            if (!line.starts_with("|---"))
                rows[heading].push_back(line);
        } else {
            inTable = false;
        }
    }
    return rows;
}

} // namespace

TEST(PerformanceFigures, AreEachOnceInTheirSectionAsTheMeasuringTableHasThem)
{
    const std::map<std::string, std::vector<std::string>> documented = DocumentedRows();
    std::set<std::string> known;
    for (const Figure& figure : Figures()) {
        const std::string row = TableRow(figure);
        known.insert(row);
        const auto section = documented.find(figure.section);
        const auto count = section == documented.end() ? 0 : std::count(section->second.begin(), section->second.end(), row);
        EXPECT_EQ(count, 1) << "docs/performance.md, under \"" << figure.section << "\", shows this row once:\n" << row;
    }
    for (const auto& [heading, rows] : documented)
        for (const std::string& row : rows)
            EXPECT_TRUE(known.contains(row)) << "docs/performance.md, under \"" << heading
                                             << "\", shows a figure that bench/figures.tsv does not measure:\n" << row;
}

TEST(PerformanceFigures, NameTheirDateAndAMachineOfTheTable)
{
    const std::string machines = Contents(kSource / "docs" / "performance.md");
    const std::regex measured(R"((\d{4}-\d\d-\d\d), (\S+))");
    std::set<std::string> names;
    for (const Figure& figure : Figures()) {
        EXPECT_TRUE(names.insert(figure.figure).second) << "two figures are named \"" << figure.figure << "\"";
        EXPECT_TRUE(figure.take == "only" || figure.take == "largest") << figure.figure;
        EXPECT_FALSE(figure.stated.empty()) << figure.figure << " states no figure";
        std::smatch parts;
        if (!std::regex_match(figure.measured, parts, measured)) {
            ADD_FAILURE() << figure.figure << ": \"" << figure.measured << "\" is not DATE, MACHINE";
            continue;
        }
        EXPECT_NE(machines.find("\n| " + parts[2].str() + " |"), std::string::npos)
            << figure.figure << ": the machine " << parts[2] << " is not in docs/performance.md's table of machines";
    }
}
