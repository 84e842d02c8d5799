// xlhost's own behaviour, through the built program as a user runs it: CSV
// files as Excel writes them, the grid and JSON outputs, failures and their
// exit codes, and the list of registered functions.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "standin/print.h"

namespace {

struct HostRun {
    int exit = -1;
    std::string out, err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs xlhost from the source folder with `args` written as shell words.
HostRun RunHost(const std::string& args) {
    const std::string base = ::testing::TempDir() + "xlhost_test_" + std::to_string(getpid());
    const std::string cmd = std::string("cd '") + ORVANDEL_SOURCE_DIR + "' && '" + XLHOST_PATH + "' " + args +
                            " >'" + base + ".out' 2>'" + base + ".err'";
    HostRun r;
    const int status = std::system(cmd.c_str());
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(base + ".out");
    r.err = ReadFile(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

struct Case {
    const char* args;
    int exit;
    const char* out;  // the whole standard output
};

void RunCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const HostRun r = RunHost(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(XlhostCsv, ReadsAFileAsExcelWritesIt) {
    RunCases({
        // "CSV UTF-8": the byte-order mark does not stay in A1.
        {"--json --sheet D=tests/data/excel-utf8.csv --caller D!H1 'AMATCH2(\"Name\", D!A1:A3)'", 0, "[[1]]\n"},
        // A quoted line break stays in its cell: escaped in the grid, exact in JSON.
        {"--sheet D=tests/data/excel-utf8.csv 'VSTACK(, D!A1:B3)'", 0, "Name\tQty\nLine one\\nline two\t3\napple\t5\n"},
        {"--json --sheet D=tests/data/excel-utf8.csv 'VSTACK(, D!A1:B3)'", 0,
         "[[\"Name\",\"Qty\"],[\"Line one\\nline two\",3],[\"apple\",5]]\n"},
        {"'VSTACK(, {\"a\", \"b\"})' --json", 0, "[[\"a\",\"b\"]]\n"},
        // A quote inside an unquoted field is a character: four rows.
        {"--json --sheet D=tests/data/inch-marks.csv 'VSTACK(, D!A1:B4)'", 0,
         "[[\"Item\",\"Qty\"],[\"Pipe 12\\\" steel\",5],[\"Bolt\",7],[\"Nut\",9]]\n"},
    });
}

TEST(XlhostCsv, RefusesWhatIsNoCsvFile) {
    RunCases({
        {"--sheet D=tests/data 'VSTACK(,1)'", 2, ""},
        {"--json --sheet D=tests/data 'VSTACK(,1)'", 2,
         "{\"failure\":\"--sheet D: tests/data is a folder, not a CSV file\"}\n"},
        {"--json --sheet D=tests/data/no-such.csv 'VSTACK(,1)'", 2,
         "{\"failure\":\"--sheet D: cannot read tests/data/no-such.csv\"}\n"},
        // Nothing but a file is read: a device would load nothing, or never end.
        {"--json --sheet Z=/dev/zero 'VSTACK(,1)'", 2,
         "{\"failure\":\"--sheet Z: /dev/zero is a device or a pipe, not a CSV file\"}\n"},
        {"--json --sheet N=/dev/null 'VSTACK(,1)'", 2,
         "{\"failure\":\"--sheet N: /dev/null is a device or a pipe, not a CSV file\"}\n"},
        // Sheet names are case-blind, as in Excel: one name, one file.
        {"--json --sheet D=tests/data/prices.csv --sheet d=tests/data/accents.csv 'VSTACK(,d!A1:A2)'", 2,
         "{\"failure\":\"--sheet d is given twice (tests/data/prices.csv, tests/data/accents.csv)\"}\n"},
    });
    EXPECT_NE(RunHost("--sheet D=tests/data 'VSTACK(,1)'").err.find("tests/data is a folder"), std::string::npos);
}

// Answers that do not reach standard output fail the run, told on standard
// error: on a full device a short answer, lost when it is flushed at the
// end, a long one, lost while it is written, and the help; through a pipe
// its reader closes, as on Windows, where no signal ends the process.
TEST(XlhostOutput, AnAnswerNotWrittenFailsTheRun) {
    const std::string base = ::testing::TempDir() + "xlhost_full_" + std::to_string(getpid());
    struct Lost {
        const char* args;
        const char* output;  // where standard output goes, as shell words
        const char* what;
    };
    for (const Lost& run : {Lost{"'VSTACK(,1)'", ">/dev/full", "the answers"},
                            Lost{"'REPEAT(\"abc\",100000,3)'", ">/dev/full", "the answers"},
                            Lost{"--json 'NO.SUCH(1)'", ">/dev/full", "the answers"},
                            Lost{"--help", ">/dev/full", "the help"},
                            Lost{"'REPEAT({1,2,3}, 300000)' 'VSTACK(,1)'", "| head -1 >/dev/null", "the answers"}}) {
        SCOPED_TRACE(std::string(run.args) + " " + run.output);
        const std::string cmd = std::string("{ '") + XLHOST_PATH + "' " + run.args + " 2>'" + base + ".err'; echo $? >'" +
                                base + ".rc'; } " + run.output;
        ASSERT_NE(std::system(cmd.c_str()), -1);
        EXPECT_EQ(ReadFile(base + ".rc"), "1\n");
        EXPECT_EQ(ReadFile(base + ".err"), std::string("xlhost: ") + run.what + " could not be written to standard output\n");
    }
    std::remove((base + ".err").c_str());
    std::remove((base + ".rc").c_str());
}

TEST(XlhostJson, WritesErrorsAsObjectsApartFromTexts) {
    RunCases({
        {"--json 'VSTACK(, {\"#N/A\", #N/A, \"a\\\"\"b\"})'", 0, "[[\"#N/A\",{\"error\":\"#N/A\"},\"a\\\\\\\"b\"]]\n"},
        {"--json 'IFERRORX({1,#DIV/0!,#N/A}, 0, TRUE)'", 0, "[[1,0,{\"error\":\"#N/A\"}]]\n"},
        {"--json --excel 'SUM({1,2,3})'", 0, "[[6]]\n"},
        // Every error a CSV cell holds is an error literal too.
        {"--json 'VSTACK(, #GETTING_DATA, {#getting_data})'", 0,
         "[[{\"error\":\"#GETTING_DATA\"}],[{\"error\":\"#GETTING_DATA\"}]]\n"},
    });
}

// With --json a failure is a JSON object on standard output, in the place of
// the result it replaces; the exit code tells its kind.
TEST(XlhostJson, WritesFailuresAsObjects) {
    RunCases({
        {"--json 'NO.SUCH.FUNCTION(1)'", 1, "{\"failure\":\"function not registered: NO.SUCH.FUNCTION\"}\n"},
        {"'NO.SUCH.FUNCTION(1)'", 1, ""},
        {"--json 'VSTACK(,1' ", 2, "{\"failure\":\"formula: missing ')' at position 10 of 'VSTACK(,1'\"}\n"},
        {"--frob --json", 2, "{\"failure\":\"unknown option --frob\"}\n"},
        {"--json 'VSTACK(,Nowhere!A1)'", 2, "{\"failure\":\"unknown sheet 'Nowhere'\"}\n"},
        {"--json 'VSTACK(,1)' 'NO.SUCH(1)' 'VSTACK(,2)'", 1,
         "[[1]]\n{\"failure\":\"function not registered: NO.SUCH\"}\n[[2]]\n"},
        {"--json --vba No_Such_Export", 1, "{\"failure\":\"the module exports no No_Such_Export\"}\n"},
        {"--json --excel 'SUM()'", 1,
         "{\"failure\":\"Excel answered SUM with return code 4 (wrong number of arguments)\"}\n"},
        // A function the stand-in lacks fails its call, as one the module does
        // not register; the calls after it still run.
        {"--json --excel 'NOPE(1)' 'SUM({1,2})'", 1, "{\"failure\":\"the stand-in has no Excel function NOPE\"}\n[[3]]\n"},
    });
}

// A wrong command line is told in its one line, and where the help is.
TEST(XlhostHelp, AWrongCommandLineIsToldInALine) {
    for (const auto& [args, message] :
         {std::pair{"--threads 0 'VSTACK(,1)'", "--threads takes a number of threads from 1 to 64, not '0'"},
          std::pair{"--sheet D=tests/data/prices.csv --sheet d=tests/data/accents.csv 'VSTACK(,1)'",
                    "--sheet d is given twice (tests/data/prices.csv, tests/data/accents.csv)"},
          std::pair{"'VSTACK(,1)' --caller", "--caller needs a value"}}) {
        const HostRun r = RunHost(args);
        EXPECT_EQ(r.exit, 2) << args;
        EXPECT_EQ(r.err, std::string("xlhost: ") + message + "\nxlhost: 'xlhost --help' describes the options and calls\n");
    }
}

// The first lines of --help name every option it goes on to explain.
TEST(XlhostHelp, TheUsageLinesNameEveryOption) {
    const HostRun help = RunHost("--help");
    EXPECT_EQ(help.exit, 0);
    const size_t options = help.out.find("\n  --");
    ASSERT_NE(options, std::string::npos);
    const std::string usage = help.out.substr(0, options);
    for (size_t at = help.out.find("\n  --"); at != std::string::npos; at = help.out.find("\n  --", at + 1)) {
        const std::string option = help.out.substr(at + 3, help.out.find_first_of(" =\n", at + 3) - (at + 3));
        EXPECT_TRUE(usage.find(option + " ") != std::string::npos || usage.find(option + "]") != std::string::npos)
            << option;
    }
}

// A lone surrogate of a UTF-16 file has no UTF-8 form: JSON writes it as an
// escape, which JSON readers take, the grid as U+FFFD; a pair is one
// character in both.
TEST(XlhostOutput, WritesALoneSurrogateAsJsonAndUtf8ReadersTakeIt) {
    const std::string path = ::testing::TempDir() + "xlhost_surrogates_" + std::to_string(getpid()) + ".csv";
    {
        // "a" U+D800, U+DC00 "b", U+1F600
        std::ofstream out(path, std::ios::binary);
        out << std::string("\xFF\xFE" "a\0\x00\xD8,\0\x00\xDC" "b\0,\0\x3D\xD8\x00\xDE\n\0", 20);
    }
    const std::string call = "--sheet S=" + path + " 'VSTACK(, S!A1:C1)'";
    RunCases({
        {("--json " + call).c_str(), 0, "[[\"a\\ud800\",\"\\udc00b\",\"\xF0\x9F\x98\x80\"]]\n"},
        {call.c_str(), 0, "a\xEF\xBF\xBD\t\xEF\xBF\xBD" "b\t\xF0\x9F\x98\x80\n"},
    });
    std::remove(path.c_str());
}

// An answer is printed a row at a time: each row is written before the next
// one is read, so that what is held is a row, however large the answer.
TEST(XlhostOutput, WritesEachRowBeforeReadingTheNext) {
    class Watched final : public standin::Grid {
    public:
        explicit Watched(const std::ostringstream& out) : out_(out) {}
        int rows() const override { return 3; }
        int cols() const override { return 2; }
        standin::CellView at(int row, int col) const override {
            if (col == 0) {
                const std::string written = out_.str();
                EXPECT_EQ(std::count(written.begin(), written.end(), ']'), row) << "row " << row;
            }
            standin::CellView v;
            v.kind = standin::Kind::Text;
            v.text = u"x";
            return v;
        }
        bool isReference() const override { return false; }

    private:
        const std::ostringstream& out_;
    };
    std::ostringstream out;
    standin::PrintAnswer(Watched(out), standin::PrintForm::Json, out);
    EXPECT_EQ(out.str(), "[[\"x\",\"x\"],[\"x\",\"x\"],[\"x\",\"x\"]]\n");
}

TEST(XlhostCaller, ItsSheetIsThereForTheArguments) {
    RunCases({
        {"--json --caller Calc!B3 'SETMEM(Calc!A1:A2)'", 0, "[[null],[null]]\n"},
        {"--json 'SETMEM(Calc!A1:A2)' --caller Calc!B3", 0, "[[null],[null]]\n"},
    });
}

// A calling range without a sheet is on Calc, the sheet calls run on when no
// --caller names one: its memory is Calc's, whatever --sheet loads.
TEST(XlhostCaller, WithoutASheetItIsOnCalc) {
    RunCases({
        {"--json --caller A1 'VSTACK(, Calc!A1)'", 0, "[[null]]\n"},
        {"--json --sheet Data=tests/data/prices.csv --caller B3 'SETMEM({1,2}, \"k\")' --caller Calc!B3 'GETMEM(\"k\")'",
         0, "[[1,2]]\n[[1,2]]\n"},
    });
}

// --calls reads a file, or standard input given "-": a line a call, "--caller"
// and "--vba" lines, "#" comments; each answer after a line naming its call.
TEST(XlhostCalls, ReadsAFileOrStandardInput) {
    const std::string path = ::testing::TempDir() + "xlhost_calls_" + std::to_string(getpid()) + ".calls";
    {
        std::ofstream out(path, std::ios::binary);
        out << "# a comment\r\n--caller Calc!B3\nSETMEM({1,2}, \"k\")\n\n  # another\nGETMEM(\"k\")\n--vba No_Such\n";
    }
    const char* answers = "> Calc!B3: SETMEM({1,2}, \"k\")\n1\t2\n> Calc!B3: GETMEM(\"k\")\n1\t2\n> Calc!B3: --vba No_Such\n";
    RunCases({
        {("--calls '" + path + "'").c_str(), 1, answers},
        {("--calls - <'" + path + "'").c_str(), 1, answers},
        {"--json --calls tests/data", 2, "{\"failure\":\"--calls: tests/data is a folder, not a file of calls\"}\n"},
    });
    std::remove(path.c_str());
}

// Excel always calls from a cell: without --caller, from Calc!A1, a cell of
// a sheet of its own, so that functions sized by their calling range or
// remembering by it answer as from any other cell.
TEST(XlhostCaller, CallsWithoutOneRunFromCalcA1) {
    RunCases({
        {"--json --sheet Data=tests/data/prices.csv 'ASUMIFS(0, Data!A1:E11, \"Price\", \"Category\", \"fruit\", "
         "\"Qty\", \">20\")'",
         0, "[[6.74]]\n"},
        {"--json --sheet Data=tests/data/prices.csv 'FILTER.IFS(0, Data!A1:E11, \"Item\", \"Category\", "
         "\"vegetable\", \"Price\", \"<2\")'",
         0, "[[\"carrot\"],[\"fennel\"],[\"garlic\"]]\n"},
        {"--json --sheet Data=tests/data/prices.csv 'VSORTC(Data!B2:C3, -2)'", 0, "[[\"fruit\",1.25],[\"fruit\",0.5]]\n"},
        {"--json 'SETMEM({1,2}, \"k\")' 'GETMEM(\"k\")' --caller Calc!A1 'GETMEM(\"k\")' --caller Calc!A2 'GETMEM(\"k\")'",
         0, "[[1,2]]\n[[1,2]]\n[[1,2]]\n[[{\"error\":\"#N/A\"}]]\n"},
        {"--json --threads 4 'SETMEM({1,2}, \"k\")'", 0, "[[1,2]]\n"},
    });
}

// --old-form passes a reference to the calling cell's sheet in the short
// form, as Excel does, and each older entry point answers as from any other
// sheet.
TEST(XlhostOldForm, ReferencesToTheCallingSheetAnswerAsOthers) {
    const char* calls = "'DIFF(Data!C2:C3, 0)' 'ACCUMULATE(Data!C2:C3, 1)' 'MOVAVG(Data!C2:C4, 2, 1)'";
    const char* answers = "[[1.25],[-0.75]]\n[[2.25],[2.75]]\n[[0],[0.875],[0.65]]\n";
    for (const char* caller : {"Data!H1:H2", "Calc!H1:H2"}) {
        for (const char* form : {"", "--old-form "}) {
            const std::string args = std::string("--json ") + form + "--sheet Data=tests/data/prices.csv --caller " +
                                     caller + " " + calls;
            RunCases({{args.c_str(), 0, answers}});
        }
    }
}

// --threads: each call on eight calculation threads at once, answering as
// on the main thread; whole columns read down to their last value on both,
// and the lookup's remembered position stored from every thread (which the
// ThreadSanitizer build checks: its xlhost must see the store's timed lock).
TEST(XlhostThreads, CallsOnCalculationThreadsAnswerAsOnTheMainThread) {
    const std::string calls =
        "--sheet Data=tests/data/prices.csv --caller Data!H1 'FILTER.IFS(0, Data!A:E, \"Item\", \"Qty\", \">100\")' "
        "'COUNTDISTINCTS(Data!B:B)' 'GETMEM(\"k\")' 'Rgx.AVLOOKUP2(\"^c.*t$\", Data!A1:A8, 1)'";
    const std::string answers =
        "[[\"banana\"],[\"eggplant\"],[\"garlic\"]]\n[[5]]\n[[{\"error\":\"#N/A\"}]]\n[[\"carrot\"]]\n";
    RunCases({
        {("--json " + calls).c_str(), 0, answers.c_str()},
        {("--json --threads 8 " + calls).c_str(), 0, answers.c_str()},
        {"--json --threads 0 'VSTACK(,1)'", 2, "{\"failure\":\"--threads takes a number of threads from 1 to 64, not '0'\"}\n"},
    });
}

// What a user learns of the functions: --list names each one's arguments,
// and a call with too many names the worksheet function.
TEST(XlhostDescribe, ListsEachFunctionWithItsArguments) {
    const HostRun text = RunHost("--list");
    EXPECT_EQ(text.exit, 0);
    EXPECT_NE(text.out.find("\nGETMEM\tUQ$\tGETMEM_12\tSetID\n"), std::string::npos);
    EXPECT_NE(text.out.find("\nSETMEM\tUQQ$\tSETMEM_12\ttheValue, SetID\n"), std::string::npos);
    EXPECT_NE(text.out.find("\nGet_RowIdString\tU\tGet_RowIdString_12\t\n"), std::string::npos);
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 121);  // 120 functions and the ribbon callback
    EXPECT_EQ(text.out.rfind("ACCUMULATE\t", 0), 0u) << "in alphabetical order";

    const HostRun json = RunHost("--list --json");
    EXPECT_EQ(json.exit, 0);
    EXPECT_EQ(json.out.rfind("[\n{\"name\":\"ACCUMULATE\",", 0), 0u);
    EXPECT_NE(json.out.find("\n{\"name\":\"SETMEM\",\"type\":\"UQQ$\",\"export\":\"SETMEM_12\",\"arguments\":[\"theValue\","
                            "\"SetID\"]},\n"),
              std::string::npos);
    EXPECT_NE(json.out.find("{\"name\":\"RibbonCallback\",\"type\":\"J\",\"export\":\"RibbonCallback_12\",\"arguments\":[]}"),
              std::string::npos);
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '{'), 121);
    EXPECT_EQ(json.out.substr(json.out.size() - 4), "}\n]\n");
}

TEST(XlhostDescribe, RefusesTooManyArgumentsNamingTheWorksheetFunction) {
    std::string acountifs = "ACOUNTIFS(0";
    for (int i = 1; i < 40; ++i) acountifs += ",1";
    RunCases({
        {("--json '" + acountifs + ")'").c_str(), 1,
         "{\"failure\":\"ACOUNTIFS takes at most 39 arguments, 40 given\"}\n"},
        {"--json 'Get_RowIdString(1)'", 1, "{\"failure\":\"Get_RowIdString takes no arguments, 1 given\"}\n"},
        {"--json --old-form 'DIFF(1,2,3,4,5,6,7)'", 1, "{\"failure\":\"DIFF takes at most 6 arguments, 7 given\"}\n"},
    });
}

}  // namespace
