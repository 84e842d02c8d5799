// SPLIT.TEXT and CONCAT.RANGE through their entry points: delimiters,
// compress mode, counts and layouts; dividers, number formats through
// Excel's TEXT, empty items, start and end texts, errors, and the limit of a
// cell's text.
#include "entry_calls.h"
#include "toolkit/entry_params.h"
#include "toolkit/records.h"

// Declared here so the tests call the exports directly. Their four and six parameters match the
// argument names checked in TypeTextsAndHelps.
XLL_EXPORT LPXLOPER12 XLL_CALL SPLIT_TEXT_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL CONCAT_RANGE_12(XLL_PARAMS_6(LPXLOPER12));

using namespace entry_calls;

namespace {

class TextJoinTest : public testing_support::AddinTest {};

// One table row: the arguments in order with trailing ones left off, the expected shape, and the
// expected cells read row by row.
struct Case {
    const char* label;
    std::vector<Oper> args;
    int rows, cols;
    std::vector<Value> want;
};

TEST_F(TextJoinTest, SplitTextDelimitersCompressAndCounts) {
    const Oper m = Oper::Missing();
    const Oper comma = Str(",");
    const Value e = T("");
    // In the column case, texts of 2, 3 and 1 tokens give 3 rows padded to the widest, 3 columns,
    // with empty texts. The row case turns each text into a column instead, so want reads a,c then
    // b,empty. A number is split as its text with six decimals: 1.5 becomes 1.500000, which the
    // dot cuts into 1 and 500000.
    const std::vector<Case> cases = {
        {"runs of delimiters count once", {Str("a,b,,c"), comma}, 1, 3, {T("a"), T("b"), T("c")}},
        {"every delimiter ends a token", {Str("a,b,,c"), comma, m, Bool(false)}, 1, 4, {T("a"), T("b"), e, T("c")}},
        {"blanks by default", {Str("a b c")}, 1, 3, {T("a"), T("b"), T("c")}},
        {"any of the characters", {Str("a;b,c"), Str(";,")}, 1, 3, {T("a"), T("b"), T("c")}},
        {"delimiters from an array", {Str("a;b,c"), Row({T(";"), T(",")})}, 1, 3, {T("a"), T("b"), T("c")}},
        {"no delimiters split nothing", {Str("a,b"), Str("")}, 1, 1, {T("a,b")}},
        {"the nth token", {Str("a,b,c"), comma, Num(2)}, 1, 1, {T("b")}},
        {"the first n tokens", {Str("a,b,c"), comma, Num(-2)}, 1, 2, {T("a"), T("b")}},
        {"a token beyond the last", {Str("a,b,c"), comma, Num(5)}, 1, 1, {e}},
        {"a leading empty token keeps its place", {Str(",a,b"), comma, Num(1)}, 1, 1, {e}},
        {"and is passed over among the first n", {Str(",a,b"), comma, Num(-2)}, 1, 2, {T("a"), e}},
        {"a text Count is 0", {Str("a,b"), comma, Str("x")}, 1, 2, {T("a"), T("b")}},
        {"a column of texts: one row each", {Col({T("a,b"), T("c,d,e"), T("f")}), comma}, 3, 3,
         {T("a"), T("b"), e, T("c"), T("d"), T("e"), T("f"), e, e}},
        {"a row of texts: one column each", {Row({T("a,b"), T("c")}), comma}, 2, 2, {T("a"), T("c"), T("b"), e}},
        {"a one-cell array lays its tokens down", {Arr(1, 1, {T("a,b")}), comma}, 2, 1, {T("a"), T("b")}},
        {"a number's text has six decimals", {Num(1.5), Str(".")}, 1, 2, {T("1"), T("500000")}},
        {"an empty text, not compressed", {Str(""), comma, m, Bool(false)}, 1, 1, {e}},
        {"an empty text has no tokens", {Str(""), comma}, 1, 1, {E(xlerrValue)}},
        {"two dimensions", {Arr(2, 2, {T("a"), T("b"), T("c"), T("d")})}, 1, 1, {E(xlerrValue)}},
        {"no text", {m, comma}, 1, 1, {E(xlerrValue)}},
        {"an empty text is no logical", {Str("a"), comma, m, Str("")}, 1, 1, {T("#ERROR: Expected boolean for Compress")}},
        {"beyond Excel's grid", {Str("a b"), m, Num(-2147483648.0)}, 1, 1, {T("#ERROR: Array index out of range")}},
    };
    // The label is streamed into each failure, so a broken row names itself.
    for (const Case& c : cases) EXPECT_TRUE(IsTable(CallEntry(&SPLIT_TEXT_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;
}

TEST_F(TextJoinTest, ConcatRangeDividersFormatsAndEmptyItems) {
    const Oper m = Oper::Missing();
    const Oper comma = Str(",");
    // Read row by row this gives a, b, c and an empty text. That fourth, empty item is what the
    // cases below keep, skip or replace.
    const Oper withEmpty = Arr(2, 2, {T("a"), T("b"), T("c"), T("")});
    // Start and end texts take dividers like items, so [ and ] give [,a,b,]. A number format goes
    // through TEXT only for numbers; texts and logicals keep their own display, TRUE for true. The
    // first error cell in row order answers for the whole call, #DIV/0! ahead of #N/A.
    const std::vector<Case> cases = {
        {"an empty item keeps its divider", {withEmpty, comma}, 1, 1, {T("a,b,c,")}},
        {"empty items skipped", {withEmpty, comma, m, Bool(true)}, 1, 1, {T("a,b,c")}},
        {"empty items replaced", {withEmpty, comma, m, Str("-")}, 1, 1, {T("a,b,c,-")}},
        {"an empty cell is an empty item", {Row({T("a"), kEmpty, T("b")}), comma, m, Str("?")}, 1, 1, {T("a,?,b")}},
        {"numbers with six decimals", {Row({N(1), N(2)}), comma}, 1, 1, {T("1.000000,2.000000")}},
        {"numbers through TEXT", {Row({N(1), N(2)}), comma, Str("0")}, 1, 1, {T("1,2")}},
        {"only numbers are formatted", {Row({N(2.5), T("x"), B(true)}), Str("|"), Str("0.00")}, 1, 1, {T("2.50|x|TRUE")}},
        {"start and end joined like items", {Row({T("a"), T("b")}), comma, m, m, Str("["), Str("]")}, 1, 1, {T("[,a,b,]")}},
        {"no divider", {Row({T("a"), T("b")})}, 1, 1, {T("ab")}},
        {"a final divider of the value goes too", {Str("a,"), comma}, 1, 1, {T("a")}},
        {"only the divider stays", {Str(","), comma}, 1, 1, {T(",")}},
        {"a single number", {Num(5)}, 1, 1, {T("5.000000")}},
        {"a single formatted number", {Num(5), m, Str("0.0")}, 1, 1, {T("5.0")}},
        {"a single empty value replaced", {Oper::Nil(), m, m, Str("none")}, 1, 1, {T("none")}},
        {"the first error row by row", {Arr(2, 2, {N(1), E(xlerrDiv0), E(xlerrNA), N(2)}), comma}, 1, 1, {E(xlerrDiv0)}},
        {"a single error", {Err(xlerrNA), comma}, 1, 1, {E(xlerrNA)}},
        {"a number as divider", {Row({T("a"), T("b")}), Num(1)}, 1, 1, {E(xlerrValue)}},
        {"a number as format", {Row({N(1), N(2)}), comma, Num(0)}, 1, 1, {E(xlerrValue)}},
        {"nothing to join", {m, comma}, 1, 1, {E(xlerrValue)}},
    };
    for (const Case& c : cases) EXPECT_TRUE(IsTable(CallEntry(&CONCAT_RANGE_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;

    excel.FailFunction(xlfText);
    EXPECT_TRUE(IsSingle(CallEntry(&CONCAT_RANGE_12, {Row({N(1), N(2)}), comma, Str("0")}).reading, E(xlerrValue)))
        << "a failed call of TEXT";
}

// A cell holds at most 32767 UTF-16 units: a longer join is #VALUE!, never
// a cut text; the limit counts UTF-16 units on every platform.
TEST_F(TextJoinTest, ConcatRangeLongerThanACellHoldsIsValueError) {
    // Two halves of 16383 units joined by one comma make 16383+1+16383 = 32767 units, exactly the
    // limit. The two-character divider makes 32768, one over, and the end text adds one unit more.
    const std::string xs(16383, 'x'), ys(16383, 'y');
    const Oper halves = Row({T(xs), T(ys)});
    Reading fits = CallEntry(&CONCAT_RANGE_12, {halves, Str(",")}).reading;
    ASSERT_EQ(fits.cells.size(), 1u);
    EXPECT_EQ(fits.cells[0].text.size(), 32767u) << "the final divider removed, it fits exactly";
    EXPECT_TRUE(IsSingle(CallEntry(&CONCAT_RANGE_12, {halves, Str(",,")}).reading, E(xlerrValue)));
    EXPECT_TRUE(IsSingle(CallEntry(&CONCAT_RANGE_12, {halves, Str(","), Oper::Missing(), Oper::Missing(), Oper::Missing(),
                                                      Str("!")}).reading,
                         E(xlerrValue)))
        << "the end text makes it too long";
    // 10000 pairs are 20000 units, so two such items make 40000 units from only 20000 characters.
    // They are over the limit only because units are counted.
    const std::u16string pairs = [] {
        std::u16string s;
        for (int i = 0; i < 10000; ++i) s += u"\U0001F600";  // two UTF-16 units each
        return s;
    }();
    const Oper wide = Row({Value::Text(pairs), Value::Text(pairs)});
    EXPECT_TRUE(IsSingle(CallEntry(&CONCAT_RANGE_12, {wide}).reading, E(xlerrValue)));
    // Three halves pass the limit before the error cell is reached, yet the answer is #N/A: the
    // error cell wins over the length check.
    const Oper tooLongThenError = Row({T(xs), T(ys), T(xs), E(xlerrNA)});
    EXPECT_TRUE(IsSingle(CallEntry(&CONCAT_RANGE_12, {tooLongThenError, Str(",")}).reading, E(xlerrNA)))
        << "an error cell still answers";
}

TEST(TextJoinRecords, TypeTextsAndHelps) {
    struct Want {
        const wchar_t* name;
        const char* type;
        int topic;
        const wchar_t* names;
    } wants[] = {{L"SPLIT.TEXT", "UQQQQ$", 1055, L"Text,Delimiters,Count,Compress"},
                 {L"CONCAT.RANGE", "UQQQQQQ$", 1059, L"ConcatThis,Divider,NumberFormat,BlankSkipReplace,LineStart,LineEnd"}};
    // Each record is found by its shown name and parsed. The type text carries one Q per argument
    // name, four and six, and the trailing $ is the thread-safe mark of Excel's registration
    // types.
    for (const Want& w : wants) {
        const xll::FunctionRecord* found = testing_support::RecordNamed(w.name);
        ASSERT_NE(found, nullptr);
        const xll::FunctionDefinition def(*found);
        EXPECT_EQ(def.xloper12Type, w.type);
        EXPECT_EQ(def.category, L"7");
        EXPECT_EQ(def.helpTopic, w.topic);
        EXPECT_EQ(def.argumentNames, w.names);
    }
}

}  // namespace
