// The function reference shipped in docs/ is the one the function records
// write today, the descriptor reading behind its argument tables, what it
// says an omitted argument means, and the criteria page's examples, each run
// through xlhost.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <fstream>
#include <regex>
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
    for (const std::wstring& stale : reference::StaleNoteEntries()) ADD_FAILURE() << xll::Utf8FromWide(stale);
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

// A worksheet call as written: the function and its arguments' texts.
struct WrittenCall {
    std::string function;
    std::vector<std::string> args;
};

// Splits "F(a, {1,2}, "x,y")" at its top-level commas.
WrittenCall SplitCall(const std::string& text) {
    WrittenCall call;
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return call;
    call.function = text.substr(0, open);
    std::string arg;
    int depth = 0;
    bool quoted = false;
    auto push = [&] {
        const size_t a = arg.find_first_not_of(' '), b = arg.find_last_not_of(' ');
        call.args.push_back(a == std::string::npos ? std::string() : arg.substr(a, b - a + 1));
        arg.clear();
    };
    for (size_t i = open + 1; i < close; ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == '{' || c == '(')) ++depth;
        else if (!quoted && (c == '}' || c == ')')) --depth;
        if (c == ',' && !quoted && depth == 0) push();
        else arg += c;
    }
    if (close > open + 1) push();
    return call;
}

std::string JoinCall(const WrittenCall& call) {
    std::string text = call.function + "(";
    for (size_t i = 0; i < call.args.size(); ++i) text += (i ? ", " : "") + call.args[i];
    return text + ")";
}

// Runs the calls in one xlhost and answers each one's JSON line.
std::vector<std::string> RunJsonCalls(const std::string& options, const std::string& calls) {
    const std::string base = ::testing::TempDir() + "reference_json_" + std::to_string(getpid());
    std::ofstream(base + ".calls", std::ios::binary) << calls;
    const std::string cmd = "'" + std::string(XLHOST_PATH) + "' --json --sheet Data='" + ORVANDEL_SOURCE_DIR +
                            "/tests/data/prices.csv' " + options + " --calls '" + base + ".calls' >'" + base +
                            ".out' 2>/dev/null";
    std::system(cmd.c_str());  // a failed call answers its own line
    std::istringstream out(ReadFile(base + ".out"));
    std::remove((base + ".calls").c_str());
    std::remove((base + ".out").c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
}

// The error value or error text a JSON answer of one cell holds, else "".
std::string ErrorAnswer(const std::string& json) {
    static const std::regex kOneError(R"re(\[\[(?:\{"error":"([^"]+)"\}|"(#[^"]*)")\]\])re");
    std::smatch m;
    if (!std::regex_match(json, m, kOneError)) return "";
    return m[1].matched ? m[1].str() : m[2].str();
}

std::string Times(const std::string& args, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? ", " : "") + args;
    return out;
}

// A row of calls for the omitted-argument test: a call of its functions
// (names separated by blanks) writing every argument.
struct OmittedArgumentsRow {
    const char* functions;
    const char* caller;
    std::string args;  // "(a, b, ...)"
    // For each argument the reference shows no value for ('#' ending a name:
    // any number), its JSON answer when left out, or "=" and the argument
    // that answers alike
    std::vector<std::pair<const char*, const char*>> answers;
    const char* after = "";   // calls whose answers count too (read back what was stored)
    const char* before = "";  // the same, before each call
};

// The answer lines of calls (a --caller line gives none).
size_t AnswerLines(const std::string& calls) {
    size_t n = 0;
    for (size_t p = 0; p < calls.size(); p = calls.find('\n', p) + 1)
        if (calls.compare(p, 9, "--caller ") != 0) ++n;
    return n;
}

// The calls of the omitted-argument test, all run by one xlhost (the
// position stores emptied before each function), and what each must answer.
class OmittedArgumentCalls {
public:
    // Calls `function` of the row with each argument left out, and beside it
    // as the reference says it answers alike: given its value, not written
    // at all (skipped), or as the row says. A required one must answer an
    // error.
    void Add(const std::string& function, const OmittedArgumentsRow& row) {
        const WrittenCall base = SplitCall(function + row.args);
        const xll::FunctionRecord* r = FindRecord(xll::WideFromUtf8(function));
        if (!r) return ADD_FAILURE() << function << " is not registered", void();
        const std::vector<reference::DescribedArgument> args = reference::DescriptorArguments(r->WizardDescriptor);
        if (base.args.size() != args.size()) return ADD_FAILURE() << JoinCall(base) << ": write every argument", void();

        const std::string before = *row.before ? std::string(row.before) + "\n" : "";
        const std::string after = *row.after ? std::string(row.after) + "\n" : "";
        calls_ += "--vba Destroy_RowIDString\n--vba Destroy_RowIDLong\n--vba Destroy_ColIDLong\n";
        calls_ += std::string("--caller ") + row.caller + "\n";
        auto add = [&](const std::string& call) {
            const size_t first = AnswerLines(calls_);
            calls_ += before + call + "\n" + after;
            return first;
        };
        for (size_t i = 0; i < args.size(); ++i) {
            CheckedCall c{reference::OmittedArgument(r->FunctionName, args[i].name, args[i].defaultText)};
            c.own = AnswerLines(before);
            c.perCall = c.own + 1 + AnswerLines(after);
            WrittenCall call = base;
            call.args[i].clear();
            c.omittedCall = JoinCall(call);
            if (c.omitted.required) {
                // left out, it answers an error
            } else if (!c.omitted.value.empty()) {
                call.args[i] = xll::Utf8FromWide(c.omitted.value);
                c.otherCall = JoinCall(call);
            } else if (c.omitted.skipped) {
                call.args.erase(call.args.begin() + static_cast<std::ptrdiff_t>(i));
                c.otherCall = JoinCall(call);
            } else {
                for (const auto& [pattern, answer] : row.answers)
                    if (c.answer.empty() && reference::NamesArgument(xll::WideFromUtf8(pattern), args[i].name))
                        c.answer = answer;
                if (c.answer.starts_with('=')) {
                    call.args[i] = c.answer.substr(1);
                    c.otherCall = JoinCall(call);
                }
            }
            c.omittedLine = add(c.omittedCall);
            if (!c.otherCall.empty()) c.otherLine = add(c.otherCall);
            checks_.push_back(std::move(c));
        }
    }

    // Runs every call and reports each answer that disagrees.
    void RunAndCheck() const {
        const std::vector<std::string> lines =
            RunJsonCalls("--sheet V='" + std::string(ORVANDEL_SOURCE_DIR) + "/tests/data/prices.csv' --hide V!2:2", calls_);
        for (const CheckedCall& c : checks_) {
            // the answers of a call and of those before and after it
            auto answer = [&](size_t first) {
                std::string a;
                for (size_t k = 0; k < c.perCall; ++k)
                    a += (k ? " " : "") + (first + k < lines.size() ? lines[first + k] : std::string("?"));
                return a;
            };
            const std::string omitted = answer(c.omittedLine);
            const std::string own = c.omittedLine + c.own < lines.size() ? lines[c.omittedLine + c.own] : "?";
            const std::string meaning = xll::Utf8FromWide(c.omitted.meaning);
            if (omitted.find("{\"failure\"") != std::string::npos) {
                ADD_FAILURE() << c.omittedCall << " fails: " << omitted;
            } else if (c.omitted.required) {
                if (!own.starts_with("[[{\"error\":") && !own.starts_with("[[\"#"))
                    ADD_FAILURE() << c.omittedCall << " answers " << own << ", though the reference says required";
            } else if (!c.otherCall.empty()) {
                if (const std::string other = answer(c.otherLine); other != omitted)
                    ADD_FAILURE() << c.omittedCall << " answers " << omitted << ", but " << c.otherCall
                                  << " answers " << other;
            } else if (c.answer.empty()) {
                ADD_FAILURE() << "no answer in the table for " << c.omittedCall << " (it answers " << omitted << ")";
            } else if (omitted != c.answer) {
                ADD_FAILURE() << c.omittedCall << " answers " << omitted << ", not " << c.answer;
            } else if (const std::string error = ErrorAnswer(omitted);
                       !error.empty() && meaning.find(error) == std::string::npos) {
                ADD_FAILURE() << c.omittedCall << " answers " << error << ", which the reference does not name: "
                              << meaning;
            }
        }
    }

private:
    struct CheckedCall {
        reference::Omitted omitted;
        std::string omittedCall, otherCall, answer;  // answering alike, or the answer
        size_t omittedLine = 0, otherLine = 0;       // their first answer lines
        size_t own = 0, perCall = 1;                 // the call's own line among its answer lines
    };
    std::string calls_;
    std::vector<CheckedCall> checks_;
};

// Every optional argument of every function, called left out and given:
// given as the value the reference shows, it answers as left out; one the
// reference calls skipped answers as if it were not written at all; where the
// reference shows neither, left out it answers as the row says (and an error
// it answers is one the reference names). A required one answers an error.
TEST(FunctionReference, EveryOmittedArgumentAnswersAsTheReferenceSays) {
    const std::string pairs17 = Times("\"Price\", \">0\"", 17);
    const char* kValue = R"([[{"error":"#VALUE!"}]])";
    const OmittedArgumentsRow rows[] = {
        // lookups: sorted and approximate, so that an exact or unsorted
        // default would show; unsorted on one key column, with the
        // remembered rows read back; on keys of two columns
        {"AVLOOKUP2 Case.AVLOOKUP2", "Calc!H1:H2",
         R"(({"cherry";"cucumber"}, Data!A1:C11, 3, TRUE, FALSE, "Item", 0))", {{"Lookup_Columns", "=1"}}},
        {"AVLOOKUP2 Case.AVLOOKUP2", "Calc!H1:H2", R"(({"vegetable";"zzz"}, Data!B1:C11, 2, 0, "none", 1, 0))",
         {{"Lookup_Columns", "=1"}}, "Get_RowIdString()\n--vba Destroy_RowIDString"},
        {"AVLOOKUP2 Case.AVLOOKUP2", "Calc!H1:H2", R"(({"fruit",0.5;"zzz",1}, Data!B1:D11, 3, 0, "none", {2,1}, 0))",
         {{"Lookup_Columns", "={1,2}"}}},
        {"AVLOOKUPS2 Case.AVLOOKUPS2", "Calc!H1:H3",
         R"(({"cherry";"cucumber"}, Data!A1:C11, 3, TRUE, FALSE, "Item"))", {{"Lookup_Columns", "=1"}}},
        {"AVLOOKUPS2 Case.AVLOOKUPS2", "Calc!H1:H3", R"(({"fruit",0.5;"zzz",1}, Data!B1:D11, 3, 0, "none", {2,1}))",
         {{"Lookup_Columns", "={1,2}"}}},
        {"AVLOOKUPNTH Case.AVLOOKUPNTH", "Calc!H1:H2",
         R"(({"cherry";"cucumber"}, Data!A1:C11, 3, TRUE, FALSE, "Item", -2))", {{"Lookup_Columns", "=1"}}},
        {"AVLOOKUPNTH Case.AVLOOKUPNTH", "Calc!H1:H2", R"(({"fruit";"zzz"}, Data!B1:C11, 2, 0, "none", 2, 3))",
         {{"Lookup_Columns", "=1"}}},
        {"AMATCH2 Case.AMATCH2", "Calc!H1:H2", R"(({"cherry";"cucumber"}, Data!A1:C11, TRUE, FALSE, "Item", 0))",
         {{"Lookup_Columns", "=1"}}},
        {"AMATCH2 Case.AMATCH2", "Calc!H1:H2", R"(({"vegetable";"zzz"}, Data!B1:C11, 0, "none", 1, 0))",
         {{"Lookup_Columns", "=1"}}, "Get_RowIdString()\n--vba Destroy_RowIDString"},
        {"AMATCH2 Case.AMATCH2", "Calc!H1:H2", R"(({"fruit",0.5;"zzz",1}, Data!B1:D11, 0, "none", {2,1}, 0))",
         {{"Lookup_Columns", "={1,2}"}}},
        {"AMATCHES2 Case.AMATCHES2", "Calc!H1:H3", R"(({"cherry";"cucumber"}, Data!A1:C11, TRUE, FALSE, "Item"))",
         {{"Lookup_Columns", "=1"}}},
        {"AMATCHES2 Case.AMATCHES2", "Calc!H1:H3", R"(({"fruit",0.5;"zzz",1}, Data!B1:D11, 0, "none", {2,1}))",
         {{"Lookup_Columns", "={1,2}"}}},
        {"AMATCHNTH Case.AMATCHNTH", "Calc!H1:H2",
         R"(({"cherry";"cucumber"}, Data!A1:C11, TRUE, FALSE, "Item", -2))", {{"Lookup_Columns", "=1"}}},
        {"AMATCHNTH Case.AMATCHNTH", "Calc!H1:H2", R"(({"fruit";"zzz"}, Data!B1:C11, 0, "none", 2, 3))",
         {{"Lookup_Columns", "=1"}}},
        {"Rgx.AVLOOKUP2 Rgx.Case.AVLOOKUP2", "Calc!H1:H2", R"(({"c.*";"z.*"}, Data!A1:C11, 3, "none", "Item", 0))",
         {{"Lookup_Columns", "=1"}}, "Get_RowIdString()\n--vba Destroy_RowIDString"},
        {"Rgx.AVLOOKUPS2 Rgx.Case.AVLOOKUPS2", "Calc!H1:H4", R"(({"c.*","v.*";"z.*","."}, Data!A1:C11, 3, {1,2}))",
         {{"Lookup_Columns", "={1,2}"}}},
        {"Rgx.AVLOOKUPNTH Rgx.Case.AVLOOKUPNTH", "Calc!H1:H2", R"(({"c.*";"z.*"}, Data!A1:C11, 3, "none", "Item", 2))",
         {{"Lookup_Columns", "=1"}}},
        {"Rgx.AMATCH2 Rgx.Case.AMATCH2", "Calc!H1:H2", R"(({"c.*";"z.*"}, Data!A1:C11, "none", "Item", 0))",
         {{"Lookup_Columns", "=1"}}, "Get_RowIdString()\n--vba Destroy_RowIDString"},
        {"Rgx.AMATCHES2 Rgx.Case.AMATCHES2", "Calc!H1:H4", R"(({"c.*","v.*";"z.*","."}, Data!A1:C11, {1,2}))",
         {{"Lookup_Columns", "={1,2}"}}},
        {"Rgx.AMATCHNTH Rgx.Case.AMATCHNTH", "Calc!H1:H2", R"(({"c.*";"z.*"}, Data!A1:C11, "none", "Item", 2))",
         {{"Lookup_Columns", "=1"}}},
        // on an unsorted column, so that a sorted default would show
        {"MEMLOOKUP", "Calc!H1", R"(("vegetable", Data!B1:C11, 2, 0, 0, 0))", {},
         "Get_RowIdString()\n--vba Destroy_RowIDString"},
        {"MEMLOOKUP", "Calc!H1", R"(("k", {"x","y","k";"k","z","w"}, 2, 0, 0, 0))"},
        {"MEMMATCH", "Calc!H1", R"(("vegetable", Data!B1:B11, 0, 0, 0))", {},
         "Get_RowIdString()\n--vba Destroy_RowIDString"},
        {"MEMMATCH", "Calc!H1", R"(("price", Data!A1:E1, 0, 2, 0))", {},
         "Get_RowIdString()\n--vba Destroy_RowIDString"},
        // headers matching other columns than the first
        {"MATCHES", "Calc!H1:K5", R"(({"a","k";2,1;4,3;6,9}, {"K","b";1,5;3,6}, 4, {2;1}, 0, 1, "none"))",
         {{"Skip_LeftCols", R"([["a","k","K"],[2,1,1],[4,3,3],[6,9,"none"]])"},
          {"Skip_RightCols", R"([["k","K","b"],[1,1,5],[3,3,6],[9,"none","none"]])"}}},
        {"MISSMATCHES", "Calc!H1:K5", R"(({"a","k";2,1;4,3;6,9}, {"K","b";1,5;3,6;8,8}, 1, {2;1}, "none"))"},
        {"COMPARE", "Calc!H1", R"(("a", "A", TRUE))"},
        {"COMPARE.LISTS", "Calc!H1:H3", R"(({"a";"B";"c"}, {"b";"C"}, 2, TRUE))"},
        {"ISLIKE2", "Calc!H1", R"(("Abc", "a*", TRUE))"},
        // regular expressions
        {"Rgx.COUNTIF", "Calc!H1", R"(({"a";"A";"b"}, "a", TRUE))"},
        {"Rgx.SUMIF", "Calc!H1", R"(({"a";"A";"b"}, "a", {1;2;4}, TRUE))"},
        {"Rgx.FIND Rgx.LEN", "Calc!H1", R"(("B+", "abbaBbb", 2, TRUE))"},
        {"Rgx.MID", "Calc!H1", R"(("abbaBbb", "B+", 2, TRUE))"},
        {"Rgx.ISLIKE", "Calc!H1", R"(("xAba", "a", TRUE, TRUE))"},
        {"Rgx.ISLIKE", "Calc!H1", R"(("xAb", "a", TRUE, TRUE))"},
        {"Rgx.SUBSTITUTE", "Calc!H1", R"(("xy12Zw345z", "\d+|z", "#", 2, TRUE))"},
        // criteria queries: every pair given, so that leaving out one half
        // of a pair shows
        {"ASUMIFS ACOUNTIFS FILTER.IFS FILTER.MATCH", "Calc!H1:J12",
         "(0, Data!A1:E11, \"Qty\", \"Category\", \"fruit\", " + pairs17 + ")", {{"Col#", kValue}, {"Crit#", kValue}}},
        {"FILTER.SORTED", "Calc!H1:J12", "(Data!A1:E11, \"Qty\", \"Item\", \">c\", " + pairs17 + ")",
         {{"Col#", kValue}, {"Crit#", kValue}}},
        // sorting and distinct lists
        {"VSORTB VSORTC Case.VSORTC VSORTB.INDEX VSORTC.INDEX Case.VSORTC.INDEX", "Calc!H1:J4",
         R"(({"b",2,1;"a",2,3;"B",1,2;"a",1,1}, -2, 3, 1, , , , , , , , , , , , ))"},
        // rows told apart by the last key alone
        {"VSORTB VSORTC Case.VSORTC VSORTB.INDEX VSORTC.INDEX Case.VSORTC.INDEX", "Calc!H1:Q2",
         "({" + Times("1", 14) + ", 1, \"a\";" + Times("1", 14) + ", 2, \"b\"}, "
         "-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15)"},
        {"COUNTDISTINCTS COUNTDUPES", "Calc!H1", R"(({1,"a";"A",#N/A;"",#N/A;1,"a"}, 0, FALSE, TRUE))"},
        {"LISTDISTINCTS", "Calc!H1:J8", R"(({1,"a";"A",0;"",#N/A;1,"a"}, 0, TRUE, FALSE, -1, 1))"},
        {"LISTDISTINCTS.COUNT", "Calc!H1:J8", R"(({1,"a";1,"A";"",#N/A;#N/A,#N/A;1,"a"}, 0, FALSE, TRUE, -1, 1))"},
        {"LISTDISTINCTS.SUM LISTDISTINCTS.AVG", "Calc!H1:J8",
         R"(({"b",1;1,"a";1,"A";"",#N/A;#N/A,#N/A;1,"a"}, {1;2;3;4;5;6}, 0, TRUE, -1, 1))"},
        {"FILTER.VISIBLE", "Calc!B1:C4", R"((V!A1:B3, 0))"},  // V: Data with its row 2 hidden
        // stacking: every argument given, so that a skipped one shows
        {"VSTACK VSTACKF HSTACK HSTACKF ROW.ARRAY COL.ARRAY", "Calc!H1:AL30",
         "(0, 7, {1;2}, " + Times("{5,6,7}", 27) + ")"},
        {"HDR.VSTACK", "Calc!H1:J35", "(0, {\"a\",\"b\";1,2}, " + Times("{\"B\",\"x\";3,4}", 28) + ")",
         {{"Arg1", kValue}}},
        {"HDR.HSTACK", "Calc!H1:AL2", "(0, {\"a\",1;\"b\",2}, " + Times("{\"B\",3;\"x\",4}", 28) + ")",
         {{"Arg1", kValue}}},
        // a table as Fill is the header table, and Arg1 a later one
        {"HDR.VSTACK", "Calc!H1:J4", R"(({"a","b";1,2}, {"B","x";3,4}, 5, )" + Times("", 27) + ")",
         {{"Arg1", R"([["a","b"],[1,2],[5,5]])"}}},
        {"HDR.HSTACK", "Calc!H1:K2", R"(({"a",1;"b",2}, {"B",3;"x",4}, 5, )" + Times("", 27) + ")",
         {{"Arg1", R"([["a",1,5],["b",2,5]])"}}},
        // array logic
        {"ALL ANY NONE", "Calc!H1", "(" + Times("{1,1}", 27) + ", {1,0})"},
        {"AND.CELLS AND.COLS AND.ROWS OR.CELLS OR.COLS OR.ROWS", "Calc!H1:I2",
         "({1,0;1,1}, " + Times("{1,1;0,1}", 27) + ")"},
        {"IFERRORX", "Calc!H1:J1", R"(({1,#N/A,#VALUE!}, 0, TRUE, TRUE))",
         {{"Value_if_error", R"([[1,{"error":"#N/A"},{"error":"#VALUE!"}]])"}}},
        {"IFERRORX", "Calc!H1:J1", R"(({1,#DIV/0!}, 0, FALSE, FALSE))",
         {{"Value_if_error", R"([["#ERROR: Right-hand side of cell assignment must be a scalar value"]])"}}},
        // reshaping
        {"PAD.ARRAY", "Calc!H1:K4", R"((9, {1,2;3,4}, 3, 3))"},
        {"RESIZE", "Calc!H1", R"(({1,2,3;4,5,6}, 3, 4, 1, 1, 9))"},
        {"REPEAT", "Calc!H1:K4", R"(({1,2}, 2, 2))"},
        {"REVERSE.ARRAY", "Calc!H1:J2", R"(({1,2,3;4,5,6}, FALSE, FALSE))"},
        {"SLICES", "Calc!H1:J2", R"(({1,2,3;4,5,6;7,8,9}, {3,1}, {2,3}))"},
        {"SPLICECELLS", "Calc!H1:J3",
         R"(({1,2,3;4,5,6;7,8,9}, 1, 1, "a", 2, 2, "b", 3, 1, "c", 1, 3, "d", 2, 3, "e"))",
         {{"Splice2", R"([["a",2,"d"],[4,5,"e"],["c",8,9]])"},
          {"Splice3", R"([["a",2,"d"],[4,"b","e"],[7,8,9]])"},
          {"Splice4", R"([["a",2,3],[4,"b","e"],["c",8,9]])"},
          {"Splice5", R"([["a",2,"d"],[4,"b",6],["c",8,9]])"}}},
        {"SPLICEROWS", "Calc!H1:K5", R"(({1,2,3;4,5,6;7,8,9}, 1, 1, {0,0}, 9))", {{"Splice", "[[1,2,3],[7,8,9]]"}}},
        {"SPLICECOLS", "Calc!H1:K5", R"(({1,2,3;4,5,6;7,8,9}, 1, 1, {0;0}, 9))", {{"Splice", "[[1,3],[4,6],[7,9]]"}}},
        {"UNPIVOT", "Calc!H1:J7", R"(({"n",1,2;"a",3,4;"b",5,6}, 2, 1, "A", "V", 1))",
         {{"UnPiv_Columns", "={2,3}"}, {"Other_Columns", "={1,3}"}}},
        {"VECTOR", "Calc!H1:M1", R"((2, 5, 2, TRUE, 0))"},
        {"PREVIOUS", "Calc!H1", R"((FALSE))"},
        // totals
        {"SUMCOLS", "Calc!H1:J1", R"(({1,"a",3;4,TRUE,6}, 2))", {{"Exclude_Cols", "[[5,0,9]]"}}},
        {"AVERAGECOLS", "Calc!H1:J1", R"(({1,"a",3;4,TRUE,6}, 2))",
         {{"Exclude_Cols", R"([[2.5,{"error":"#DIV/0!"},4.5]])"}}},
        {"COUNTCOLS", "Calc!H1:J1", R"(({1,"a",3;4,TRUE,6}, 1, FALSE))", {{"Exclude_Cols", "[[2,0,2]]"}}},
        {"SUMROWS", "Calc!H1:H3", R"(({1,"a";4,TRUE;6,7}, 2))", {{"Exclude_Rows", "[[1],[4],[13]]"}}},
        {"AVERAGEROWS", "Calc!H1:H3", R"(({1,"a";4,TRUE;6,7}, 2))", {{"Exclude_Rows", "[[1],[4],[6.5]]"}}},
        {"COUNTROWS", "Calc!H1:H3", R"(({1,"a";4,TRUE;6,7}, 2, FALSE))", {{"Exclude_Rows", "[[1],[1],[2]]"}}},
        {"TOTALS AGGREGATES", "Calc!H1:J5", R"(({1,5,3;4,2,6}, 2, {4,2}, TRUE))", {{"Exclude_Cols", "[[4,2,9]]"}}},
        {"HTOTALS", "Calc!H1:J5", R"(({1,5,3;4,2,6}, 2, {4,2}, TRUE))", {{"Exclude_Rows", "[[5],[3]]"}}},
        // series
        {"ACCUMULATE", "Calc!H1:J1", R"(({1,2,3}, 10, {0.5,0,1}, FALSE))",
         {{"Range_Array", "={0,0,0}"}, {"Factors", "={0,0,0}"}}},
        // an operator left out is "+"; a flow left out drops the operator before it
        {"CORKSCREW", "Calc!H1:I8", R"((100, "-", 1, "*", 0.5, "+$", {2,3}, "-", 4, "/", 2, "^", 1))",
         {{"Op_Flow1", "=\"+\""}, {"Op_Flow3", "=\"+\""}, {"Op_Flow5", "=\"+\""}, {"Op_Flow7", "=\"+\""},
          {"Op_Flow9", "=\"+\""}, {"Op_Flow11", "=\"+\""},
          {"Op_Flow2", "[[100,298],[50,149],[2,2],[-4,-4],[50,149],[100,298],[298,892]]"},
          {"Op_Flow4", "[[100,247],[-1,-1],[2,2],[-4,-4],[50,123.5],[100,247],[247,614.5]]"},
          {"Op_Flow6", "[[100],[-1],[50],[-4],[50],[100],[295]]"},
          {"Op_Flow8", "[[100,301],[-1,-1],[50,150.5],[2,2],[50,150.5],[100,301],[301,904]]"},
          {"Op_Flow10", "[[100,247],[-1,-1],[50,123.5],[2,2],[-4,-4],[100,247],[247,614.5]]"},
          {"Op_Flow12", "[[100,197],[-1,-1],[50,98.5],[2,2],[-4,-4],[50,98.5],[197,391]]"}}},
        {"DIFF", "Calc!H1:K2", R"(({1,3,6;10,15,21}, {0;5}, 2, 1, FALSE, FALSE))",
         {{"StartValue", "[[5],[11]]"}, {"Down", "=FALSE"}}},
        {"DIFF", "Calc!H1:H3", R"(({1;3;6}, 5, 1, 1, 0, TRUE))", {{"StartValue", "[[0],[2],[3]]"}, {"Down", "=TRUE"}}},
        {"MOVAVG", "Calc!H1:I4", R"(({1,2;3,4;5,7;9,9}, 2, 5, FALSE, 2))"},
        {"GINICOEFF", "Calc!H1", R"(({3,1,2}, 1, FALSE))"},
        {"VLINTERP2", "Calc!H1:H2", R"(({15;35}, {1,10,100;2,20,200;3,30,300}, 3, 2, FALSE))"},
        // text
        {"PAD.TEXT", "Calc!H1", R"(("*", "ab", 5, TRUE))"},
        {"REVERSE.TEXT", "Calc!H1", R"(("abcdef", 2))"},
        {"GROUPS", "Calc!H1", R"(("1ab23cd456", 2, 2, 0, 2, 9))"},
        {"SPLIT.TEXT", "Calc!H1:K1", R"(("a b,,c", ",", -3, FALSE))"},
        {"CONCAT.RANGE", "Calc!H1", R"(({1,"";"a",2.5}, "-", "0.0", "?", "[", "]"))",
         {{"NumberFormat", "=\"0.000000\""}, {"LineStart", R"([["1.0-?-a-2.5-]"]])"},
          {"LineEnd", R"([["[-1.0-?-a-2.5"]])"}}},
        // value memory
        {"SETMEM", "Calc!B3", R"((7, "B"))", {{"theValue", "[[0]] [[null]] [[0]]"}}, "GETMEM(\"A\")",
         "SETMEM(0, \"A\")"},
        {"GETMEM", "Calc!B3", R"(("B"))", {}, "", "SETMEM(5, \"A\")"},
        {"Put_RowIDString", "Calc!H1", R"(({"a",1;"b",2}))",
         {{"vCellIDString", R"([[1]] [[{"error":"#VALUE!"}]] [[1]])"}}, "Get_RowIdString()\n--vba Destroy_RowIDString"},
        {"Erase_RowIDString", "Calc!H1", R"(({"a"}))", {{"vCellIDString", R"([[1]] [[1]] [["a",1],["b",2]])"}},
         "Get_RowIdString()", "Put_RowIDString({\"a\",1;\"b\",2})"},
    };

    std::set<std::string> called;
    OmittedArgumentCalls calls;
    for (const OmittedArgumentsRow& row : rows) {
        std::istringstream functions(row.functions);
        for (std::string function; functions >> function;) {
            called.insert(function);
            calls.Add(function, row);
        }
    }
    calls.RunAndCheck();
    for (const xll::FunctionRecord* r = xll::FunctionRecordList; r; r = r->Next) {
        if (r->MacroType == 2 || called.count(xll::Utf8FromWide(r->FunctionName))) continue;
        if (std::string_view(r->Xloper12Name).starts_with("TEST_")) continue;  // this program's own
        for (const reference::DescribedArgument& a : reference::DescriptorArguments(r->WizardDescriptor))
            if (!reference::OmittedArgument(r->FunctionName, a.name, a.defaultText).required) {
                ADD_FAILURE() << xll::Utf8FromWide(r->FunctionName) << " has optional arguments and no row";
                break;
            }
    }
}

// What the reference tells of arguments left out together, or given as the
// text a left-out one is not.
TEST(FunctionReference, LeftOutArgumentsAnswerAsTheReferenceTells) {
    struct Case {
        const char* call;
        const char* answer;
    };
    const Case cases[] = {
        // the pairs used are the first n, n the number of Crit given
        {R"(ASUMIFS(0, Data!A1:E11, "Qty", "Category", "fruit", , , "Price", ">2"))",
         R"([["#Criteria Column Name not Found"]])"},
        {R"(ASUMIFS(0, Data!A1:E11, "Qty", "Category", "fruit", "Price", ">2", , ))", "[[42]]"},
        {R"(ASUMIFS(0, Data!A1:E11, "Qty", "Category", "fruit", "Price", , , ">2"))", "[[0]]"},
        // an empty LineStart or LineEnd still brings its divider
        {R"(CONCAT.RANGE({"a","b"}, "-", , , ""))", R"([["-a-b"]])"},
        {R"(CONCAT.RANGE({"a","b"}, "-", , , , ""))", R"([["a-b-"]])"},
        {R"(CONCAT.RANGE({"a","b"}, "-"))", R"([["a-b"]])"},
    };
    std::string calls = "--caller Calc!H1\n";
    for (const Case& c : cases) calls += std::string(c.call) + "\n";
    const std::vector<std::string> lines = RunJsonCalls("", calls);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].answer) << cases[i].call;
}

// The texts the notes quote are those the functions answer, each in the
// section of its own function.
TEST(FunctionReference, NotesQuoteTheTextsTheFunctionsAnswer) {
    struct Case {
        const char* function;
        const char* call;
    };
    const Case cases[] = {
        {"MOVAVG", "MOVAVG({1;2;3;4;5}, 1, 1)"},           // N of 1
        {"MOVAVG", "MOVAVG({1;2;3;4;5}, 5, 4)"},           // N of the series, down
        {"MOVAVG", "MOVAVG({1,2,3,4,5}, 5, 2)"},           // the same along a row
        {"MOVAVG", "MOVAVG({1;2;3;4;5}, 3, 6, TRUE, 6)"},  // StartExp past the series
        {"MOVAVG", "MOVAVG({1;2;3;4;5}, 3, 7)"},
        {"IFERRORX", "IFERRORX({1,#N/A})"},
        {"IFERRORX", "IFERRORX({1,#N/A}, {7,8})"},
        {"IFERRORX", "IFERRORX(#DIV/0!, {7})"},
    };
    std::string calls = "--caller Calc!H1:L5\n";
    for (const Case& c : cases) calls += std::string(c.call) + "\n";
    const std::vector<std::string> lines = RunJsonCalls("", calls);
    ASSERT_EQ(lines.size(), std::size(cases));
    const std::string page = ReadFile(std::string(ORVANDEL_SOURCE_DIR) + "/docs/functions.md");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string text = ErrorAnswer(lines[i]);
        ASSERT_TRUE(text.starts_with("#ERROR: ")) << cases[i].call << " answers " << lines[i];
        const size_t section = page.find("\n## " + std::string(cases[i].function) + "\n");
        ASSERT_NE(section, std::string::npos) << cases[i].function;
        const std::string own = page.substr(section, page.find("\n## ", section + 1) - section);
        EXPECT_NE(own.find("`" + text + "`"), std::string::npos) << cases[i].call << " answers " << text;
    }
}

// Each call that the README's list of departures and the function's notes
// show answers as they say, through xlhost. `D` is the sheet the README
// describes; `Below`, `Data` and `A` are files of tests/data.
TEST(FunctionReference, DeparturesAnswerAsTheReadmeAndTheNotesShow) {
    struct Case {
        const char* function;  // the section of docs/functions.md that shows the call
        const char* call;
        const char* answer;  // rows separated by ", ", cells by blanks
    };
    const Case cases[] = {
        {"MOVAVG", "MOVAVG({1;2;3;4;5},3,6,,2)", "1.375, 1.8125, 2.71875, 3.765625, 4.8359375"},
        {"MOVAVG", "MOVAVG({1;2;3;4;5},10,5,,0)", "3, 2.818181818, 2.851239669, 3.060105184, 3.412813332"},
        {"COUNTDISTINCTS", R"(COUNTDISTINCTS({"#error";#N/A},0))", "2"},
        {"LISTDISTINCTS", "LISTDISTINCTS({1;#N/A},0)", "1, #N/A"},
        {"LISTDISTINCTS", R"(LISTDISTINCTS({#N/A;TRUE;"a";1},0,,,1))", "1, a, TRUE, #N/A"},
        {"COUNTDISTINCTS", R"(COUNTDISTINCTS({"é";"É"}))", "1"},
        {"COUNTDISTINCTS", R"(COUNTDISTINCTS({"straße";"STRASSE"}))", "2"},
        {"AMATCH2", R"(AMATCH2("äpfel",{"Äpfel";"x"}))", "1"},
        {"ACOUNTIFS", R"(ACOUNTIFS(0,A!A1:B5,"Name","Name","~äpf*"))", "1"},
        {"HDR.VSTACK", R"(HDR.VSTACK(,{"Größe","n"},{"n","GRÖßE";1,2}))", "Größe n, 2 1"},
        {"Rgx.AMATCH2", R"(Rgx.AMATCH2("a\W+b",{"awb";"a b"}))", "2"},
        {"LISTDISTINCTS.AVG", R"(LISTDISTINCTS.AVG({"k";"k";"k";"m"},{2;"x";4;"x"}))", "k 3, m #DIV/0!"},
        {"ASUMIFS", R"(ASUMIFS(0,D!A1:B6,"V","K",1))", "16"},
        {"MATCHES", R"(MATCHES({"k","v";5,"a"},{"k","w";"5.000000","b"}))", "k v k w, 5 a #NULL! #NULL!"},
        {"REVERSE.TEXT", R"(REVERSE.TEXT("a😀b"))", "b😀a"},
        {"PAD.TEXT", R"(PAD.TEXT(,"a😀b",2))", "b"},
        {"GROUPS", R"(GROUPS("a😀😀b",0,3,"[^ab]"))", "😀"},
        {"COUNTDISTINCTS", "COUNTDISTINCTS(Below!A:A)", "5"},
        {"SLICES", "SLICES({10,20,30},,1E10)", "#Error: Slices Cols outside bounds of Range_Array"},
        {"SLICES", "SLICES({10,20,30,40,50},,{0,5;3,2})", "10 20 30 50 20"},
        {"VSORTC", "VSORTC({3,1;2,2},3)", "#VALUE!"},
        {"HDR.VSTACK", R"(HDR.VSTACK(,{"a","b";1,2},{7}))", "a b, 1 2, 7 7"},
        {"SPLICECELLS", R"(SPLICECELLS({1,2,3;4,5,6;7,8,9},2,{1},"x"))", "1 2 3, x 5 6, 7 8 9"},
        {"SPLICEROWS", "SPLICEROWS({1;2;3;4;5},3,5,9)", "1, 2, 3, 9"},
        {"UNPIVOT", R"(UNPIVOT({"","Q1","Q2";"","2020","2021";"a",1,2},{2,3},,"Quarter",,2))",
         " Quarter Attribute2 Value, a Q1 2020 1, a Q2 2021 2"},
        {"UNPIVOT", R"(UNPIVOT({"A","B","X";1,2,3},,{2,1}))", "B A Attribute Value, 2 1 X 3"},
        {"MEMLOOKUP", R"(MEMLOOKUP("cherry",Data!A1:B11,3))", "#VALUE!"},
        {"MEMMATCH", R"(MEMMATCH("CHERRY",Data!A1:A11,1))", "5"},
        {"GINICOEFF", "GINICOEFF({0,0,0})", "#DIV/0!"},
        {"PAD.TEXT", R"(PAD.TEXT("x","a",40000))", "#VALUE!"},
        {"Rgx.ISLIKE", R"(Rgx.ISLIKE(3000000000,"3\d+"))", "TRUE"},
        {"UNPIVOT", R"(UNPIVOT({"A","B";1,2},{2},,,,3))", "#VALUE!"},
        {"ACCUMULATE", "ACCUMULATE({1;2},0,{0.1})", "1, 3.1"},
        {"CORKSCREW", "CORKSCREW(100,,{5,6})", "100 105, 5 6, 105 111"},
        {"Rgx.SUBSTITUTE", R"(Rgx.SUBSTITUTE(Calc!Z9,"a","b"))", ""},
    };
    const std::string dir = std::string(ORVANDEL_SOURCE_DIR) + "/tests/data/";
    const std::string d = ::testing::TempDir() + "departures_" + std::to_string(getpid()) + ".csv";
    std::ofstream(d, std::ios::binary) << "K,V\n1,10\n1,#N/A\n1,5\n2,100\n1,1\n";
    const std::string sheets = "--sheet D='" + d + "' --sheet Below='" + dir + "below.csv' --sheet Data='" + dir +
                               "prices.csv' --sheet A='" + dir + "accents.csv'";
    const std::string readme = ReadFile(std::string(ORVANDEL_SOURCE_DIR) + "/README.md");
    const size_t from = readme.find("\n## Where the add-in departs from the functions' descriptions\n");
    ASSERT_NE(from, std::string::npos);
    const std::string list = readme.substr(from, readme.find("\n## ", from + 1) - from);
    const std::string page = ReadFile(std::string(ORVANDEL_SOURCE_DIR) + "/docs/functions.md");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(RunCalls(sheets, std::string(c.call) + "\n"), c.answer);
        EXPECT_NE(list.find(c.call), std::string::npos) << "not in the README's list";
        const size_t section = page.find("\n## " + std::string(c.function) + "\n");
        ASSERT_NE(section, std::string::npos) << c.function;
        EXPECT_NE(page.substr(section, page.find("\n## ", section + 1) - section).find(c.call), std::string::npos)
            << "not in the notes of " << c.function;
    }
    // Rows 3 to 5 hidden, from a calling range of six rows.
    const char* visible = "FILTER.VISIBLE(Data!A1:B8)";
    EXPECT_EQ(RunCalls("--sheet Data='" + dir + "prices.csv' --hide 'Data!3:5'",
                       "--caller Data!H1:I6\n" + std::string(visible) + "\n"),
              "Item Category, apple fruit, dates, dried fruit, eggplant vegetable, fennel vegetable, #N/A #N/A");
    EXPECT_NE(list.find(visible), std::string::npos);
    EXPECT_NE(page.find(visible, page.find("\n## FILTER.VISIBLE\n")), std::string::npos);
    // SETMEM and GETMEM from the calling cells the README names.
    const char* memory[] = {R"(SETMEM(1,"Total"))", R"(GETMEM("total"))", R"(SETMEM(2,"1A"))", R"(GETMEM("A"))"};
    EXPECT_EQ(RunCalls("", std::string("--caller Calc!B3\n") + memory[0] + "\n" + memory[1] + "\n" + memory[2] +
                               "\n--caller Calc!U3\n" + memory[3] + "\n"),
              "1, 1, 2, #N/A");
    for (const char* call : memory) {
        EXPECT_NE(list.find(call), std::string::npos) << call;
        EXPECT_NE(page.find(call, page.find("\n## SETMEM\n")), std::string::npos) << call;
    }
    std::remove(d.c_str());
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
