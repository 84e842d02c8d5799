// The function reference shipped in docs/ is the one the function records
// write today, the descriptor reading behind its argument tables, what it
// says an omitted argument means, and the criteria page's examples, each run
// through xlhost.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "toolkit/records.h"
#include "toolkit/text.h"
#include "tools/reference/reference.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the generator as CI would: this test program links test functions of
// its own into the records, the generator only the module's.
TEST(FunctionReference, IsCurrent) {
    const std::string path = std::string(ORVANDEL_SOURCE_DIR) + "/docs/functions.md";
    const std::string written = ::testing::TempDir() + "functions_" + std::to_string(getpid()) + ".md";
    ASSERT_EQ(std::system(("'" + std::string(ORVANDEL_REFERENCE_PATH) + "' >'" + written + "'").c_str()), 0);
    const std::string now = ReadFile(written);
    std::remove(written.c_str());
    EXPECT_GT(now.size(), 10000u);
    EXPECT_TRUE(ReadFile(path) == now) << path << " is out of date; write it again with\n"
                                       << "  cmake --build build/linux --target orvandel_reference && "
                                          "build/linux/orvandel_reference > docs/functions.md";
}

TEST(FunctionReference, ReadsTheArgumentsOfADescriptor) {
    const std::wstring descriptor =
        L"{F,,,Help,5,1,1,U,{{0,{Key,Value,0,,\"Text, with \\\"quotes\\\"\",,,,}},"
        L"{0,{SetID,String,224,\"L\\\"A\\\"\",Plain,,{{{,},{,}}},,,{1,1,{{1,\"a,b\"}}},{1}}}},{},2,,0,0,,,,0,0}";
    const std::vector<reference::DescribedArgument> args = reference::DescriptorArguments(descriptor);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].name, L"Key");
    EXPECT_EQ(args[0].kind, L"Value");
    EXPECT_EQ(args[0].defaultText, L"");
    EXPECT_EQ(args[0].help, L"Text, with \"quotes\"");
    EXPECT_EQ(args[1].name, L"SetID");
    EXPECT_EQ(args[1].defaultText, L"L\"A\"");
    EXPECT_EQ(args[1].help, L"Plain");
    EXPECT_TRUE(reference::DescriptorArguments(L"{F,,,{},5,1,1,U,{},{},2,,0,0,,,,0,0}").empty());
    EXPECT_THROW(reference::DescriptorArguments(L"{F,,,{},5"), std::runtime_error);
    EXPECT_THROW(reference::DescriptorArguments(L"{F,U,{}}"), std::runtime_error);
}

// Runs xlhost on a calls file (one call a line, options such as --caller on
// lines of their own) and answers its output, rows joined by ", " and the
// cells of a row by blanks; "exit N" when it fails.
std::string RunCalls(const std::string& options, const std::string& calls) {
    const std::string base = ::testing::TempDir() + "reference_calls_" + std::to_string(getpid());
    std::ofstream(base + ".calls", std::ios::binary) << calls;
    const std::string cmd = "'" + std::string(XLHOST_PATH) + "' " + options + " --calls '" + base + ".calls' >'" + base +
                            ".out' 2>/dev/null";
    const int status = std::system(cmd.c_str());
    std::istringstream out(ReadFile(base + ".out"));
    std::remove((base + ".calls").c_str());
    std::remove((base + ".out").c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
    std::string answer, line;
    while (std::getline(out, line)) {
        if (line.rfind("> ", 0) == 0) continue;  // the call itself, before its answer
        for (char& c : line)
            if (c == '\t') c = ' ';
        answer += (answer.empty() ? "" : ", ") + line;
    }
    return answer;
}

const xll::FunctionRecord* FindRecord(std::wstring_view name) {
    for (const xll::FunctionRecord* r = xll::FunctionRecordList; r; r = r->Next)
        if (name == r->FunctionName) return r;
    return nullptr;
}

TEST(FunctionReference, OmittedTableNamesOnlyRegisteredArguments) {
    for (const std::wstring& stale : reference::StaleOmittedEntries()) ADD_FAILURE() << xll::Utf8FromWide(stale);
}

// A help text longer than Excel takes is shown as registered, cut where
// registration cuts it, with a mark: a function's own (this program's
// TEST.LONGHELP), an argument's and the last argument's (which registration
// first makes end in "..").
TEST(FunctionReference, MarksWhereRegistrationCutsAHelpText) {
    const std::string page = reference::FunctionReference();
    const std::string mark = " ✂ *(cut here: Excel takes 255 characters of a help text)*";
    EXPECT_NE(page.find("## TEST.LONGHELP\n\n" + std::string(255, 'h') + mark + "\n"), std::string::npos);
    for (const auto& [function, argument] : {std::pair{L"RESIZE", L"NumRows"}, std::pair{L"PAD.ARRAY", L"NumCols"}}) {
        const xll::FunctionRecord* r = FindRecord(function);
        ASSERT_NE(r, nullptr);
        std::wstring help;
        for (const reference::DescribedArgument& a : reference::DescriptorArguments(r->WizardDescriptor))
            if (a.name == argument) help = a.help;
        ASSERT_GT(help.size(), 255u);
        const std::string cell = "| `" + xll::Utf8FromWide(argument) + "` | Int | `-1` | " +
                                 xll::Utf8FromWide(help.substr(0, 255)) + mark + " |\n";
        EXPECT_NE(page.find("## " + xll::Utf8FromWide(function) + "\n"), std::string::npos);
        EXPECT_NE(page.find(cell, page.find("## " + xll::Utf8FromWide(function) + "\n")), std::string::npos)
            << xll::Utf8FromWide(function);
    }
}

// The value the reference says an omitted argument takes gives the same
// answer as leaving it out. Each call writes "@" where the argument goes.
TEST(FunctionReference, OmittedArgumentsTakeTheValueShown) {
    struct Case {
        const wchar_t* function;
        const wchar_t* argument;
        const char* caller;
        const char* calls;
    };
    const Case cases[] = {
        // unsorted: a sorted search would not find the first vegetable
        {L"AVLOOKUP2", L"Sorted", "Data!H1", "AVLOOKUP2(\"vegetable\", Data!B1:C11, 2, @, , , 0)"},
        {L"AMATCH2", L"Sorted", "Data!H1", "AMATCH2(\"pantry\", Data!B1:B11, @, , , 0)"},
        {L"AMATCH2", L"Exact_Match", "Data!H1", "AMATCH2(\"zzz\", Data!A1:A11, , @, , 0)"},
        {L"AMATCH2", L"MemType_Name", "Data!H1", "AMATCH2(\"garlic\", Data!A1:A11, , , , @)\nGet_RowIdString()"},
        {L"Rgx.AMATCH2", L"Not_Found", "Data!H1", "Rgx.AMATCH2(\"zz.*\", Data!A1:A11, @, , 0)"},
        {L"GETMEM", L"SetID", "Calc!B3", "SETMEM(5, \"A\")\nGETMEM(@)"},
        {L"SETMEM", L"SetID", "Calc!B3", "SETMEM(7, @)\nGETMEM(\"A\")"},
        {L"SPLICECELLS", L"Cols", "Calc!H1:I2", "SPLICECELLS({1,2;3,4}, , @, \"x\")"},
        {L"SPLICECELLS", L"Rows", "Calc!H1:I2", "SPLICECELLS({1,2;3,4}, @, 1, \"x\")"},
        {L"DIFF", L"Align", "Calc!H1:H3", "DIFF({1;3;6}, , , , @)"},
        {L"DIFF", L"Lag", "Calc!H1:H4", "DIFF({1;3;6;10}, , @)"},
        {L"LISTDISTINCTS", L"FillType", "Calc!H1:H4", "LISTDISTINCTS({1;2;1}, , , , , @)"},
        {L"MATCHES", L"No_Match", "Calc!H1:D4",
         "MATCHES({\"k\",\"a\";1,2;3,4}, {\"k\",\"b\";1,5}, , , , @)"},
        {L"MATCHES", L"Match_Cols", "Calc!H1:D4", "MATCHES({\"k\",\"a\";1,2;3,4}, {\"k\",\"b\";1,5}, , @)"},
        {L"UNPIVOT", L"Attrib_Names", "Calc!H1:J5", "UNPIVOT({\"n\",\"x\",\"y\";\"a\",1,2}, {2,3}, , @)"},
        {L"UNPIVOT", L"Value_Name", "Calc!H1:J5", "UNPIVOT({\"n\",\"x\",\"y\";\"a\",1,2}, {2,3}, , , @)"},
        {L"PAD.TEXT", L"Pad", "Calc!H1", "PAD.TEXT(@, \"ab\", 5)"},
        {L"SPLIT.TEXT", L"Delimiters", "Calc!H1:H3", "SPLIT.TEXT(\"a b,c\", @)"},
        {L"Rgx.SUBSTITUTE", L"New_Text", "Calc!H1", "Rgx.SUBSTITUTE(\"xy12z\", \"\\d\", @)"},
        {L"CONCAT.RANGE", L"Divider", "Calc!H1", "CONCAT.RANGE({\"a\",\"b\"}, @)"},
        {L"CONCAT.RANGE", L"BlankSkipReplace", "Calc!H1", "CONCAT.RANGE({\"a\",\"\",\"b\"}, \"-\", , @)"},
        {L"COMPARE.LISTS", L"Output", "Calc!H1:H3", "COMPARE.LISTS({1;2;3}, {2;3}, @)"},
        {L"VECTOR", L"Fill", "Calc!H1:K1", "VECTOR(1, 2, , , @)"},
        {L"SLICES", L"SliceRows", "Calc!H1:I2", "SLICES({1,2;3,4}, @)"},
        {L"HSTACK", L"Fill", "Calc!H1:J2", "HSTACK(@, {1;2}, 3)"},
        {L"ACCUMULATE", L"StartValue", "Calc!H1:J1", "ACCUMULATE({1,2,3}, @)"},
        {L"ACCUMULATE", L"Closing", "Calc!H1:J1", "ACCUMULATE({1,2,3}, 5, , @)"},
        {L"MEMMATCH", L"Vertical_Horizontal", "Calc!H1", "MEMMATCH(2, {1,2,3}, , , @)"},
        {L"GINICOEFF", L"Sorted", "Calc!H1", "GINICOEFF({3,1,2}, @)"},
        {L"TOTALS", L"TotalTypes", "Calc!H1:H3", "TOTALS({1;2}, , @, TRUE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(xll::Utf8FromWide(c.function) + " " + xll::Utf8FromWide(c.argument));
        const xll::FunctionRecord* r = FindRecord(c.function);
        ASSERT_NE(r, nullptr);
        std::wstring descriptorDefault;
        bool found = false;
        for (const reference::DescribedArgument& a : reference::DescriptorArguments(r->WizardDescriptor))
            if (a.name == c.argument) descriptorDefault = a.defaultText, found = true;
        ASSERT_TRUE(found);
        const reference::Omitted o = reference::OmittedArgument(c.function, c.argument, descriptorDefault);
        ASSERT_FALSE(o.required);
        ASSERT_FALSE(o.value.empty()) << "the reference shows no value for it";
        const std::string value = xll::Utf8FromWide(o.value);
        std::string omittedCalls = "--caller " + std::string(c.caller) + "\n" + c.calls + "\n", givenCalls = omittedCalls;
        for (size_t p; (p = omittedCalls.find('@')) != std::string::npos;) omittedCalls.erase(p, 1);
        for (size_t p; (p = givenCalls.find('@')) != std::string::npos;) givenCalls.replace(p, 1, value);
        const std::string options = "--sheet Data='" + std::string(ORVANDEL_SOURCE_DIR) + "/tests/data/prices.csv'";
        const std::string omitted = RunCalls(options, omittedCalls);
        EXPECT_EQ(RunCalls(options, givenCalls), omitted) << "given as " << value;
        EXPECT_EQ(omitted.find("exit"), std::string::npos) << omitted;
    }
}

// The page in docs/ (this test program links functions of its own into the
// records, so the page it would write holds more).
TEST(FunctionReference, ListsThePickLists) {
    const std::string page = ReadFile(std::string(ORVANDEL_SOURCE_DIR) + "/docs/functions.md");
    size_t lists = 0;
    for (size_t p = 0; (p = page.find("\n- `", p)) != std::string::npos; ++p) ++lists;
    EXPECT_EQ(lists, 13u);
    EXPECT_NE(page.find("- `FillType`: `0` \"Fill with #N/A\", `1` \"Fill with \"\"\", `2` \"Fill with zeros\"\n"),
              std::string::npos);
    EXPECT_NE(page.find("- `MA_Method`: `1` \"Simple Moving Avg (SMA)\", `2`"), std::string::npos);
    EXPECT_NE(page.find("- `Sort_Type`: `-1` \"Lookup_Array is sorted descending\""), std::string::npos);
    EXPECT_NE(page.find("`13` \"MODE.SNGL\"\n"), std::string::npos);
}

// Every example of docs/criteria.md runs on the sheet the page shows and
// answers what the page says.
TEST(CriteriaDoc, ExamplesAnswerAsShown) {
    const std::string page = ReadFile(std::string(ORVANDEL_SOURCE_DIR) + "/docs/criteria.md");
    const size_t csv = page.find("```csv\n");
    ASSERT_NE(csv, std::string::npos);
    const size_t csvEnd = page.find("```\n", csv + 7);
    ASSERT_NE(csvEnd, std::string::npos);
    const std::string sheet = ::testing::TempDir() + "criteria_sheet_" + std::to_string(getpid()) + ".csv";
    std::ofstream(sheet, std::ios::binary) << page.substr(csv + 7, csvEnd - csv - 7);

    // Table rows whose second-last cell is a call and last cell its answer.
    std::istringstream lines(page);
    int examples = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::string cell;
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') cell += line[++i];
            else if (line[i] == '|') cells.push_back(cell), cell.clear();
            else cell += line[i];
        }
        if (cells.size() < 2) continue;
        auto code = [](std::string c) {
            const size_t a = c.find('`'), b = c.rfind('`');
            return a != std::string::npos && b > a ? c.substr(a + 1, b - a - 1) : std::string();
        };
        const std::string call = code(cells[cells.size() - 2]), answer = code(cells.back());
        if (call.find("D!A1") == std::string::npos) continue;
        ++examples;
        SCOPED_TRACE(call);
        EXPECT_EQ(RunCalls("--sheet D='" + sheet + "'", "--caller D!Z1:Z20\n" + call + "\n"), answer);
    }
    std::remove(sheet.c_str());
    EXPECT_GE(examples, 30);
}

}  // namespace
