// Whether a cell meets a parsed and typed criterion: comparisons, numbers
// within machine epsilon, case-blind texts, wildcards, regular expressions,
// type tests, negation and lists.
#include <cmath>
#include <vector>

#include "criteria_test_support.h"
#include "entry_calls.h"

using namespace testing_support;
using entry_calls::Str;
using namespace criteria_test;
using xll::CXlOper;

namespace {

struct MatchCase {
    const char* label;
    Oper criterion;
    int columnType;
    Oper cell;
    bool match;
};

class CriteriaMatchTest : public AddinTest {};

TEST_F(CriteriaMatchTest, CellsAgainstScalarCriteria) {
    const int num = kTypeNumber, txt = kTypeText, nil = kTypeEmpty, lgc = kTypeLogical;
    const MatchCase cases[] = {
        // empty cells sort after every value
        {"empty < 5", Crit("<5"), num, Oper::Nil(), false},
        {"empty > 5", Crit(">5"), num, Oper::Nil(), true},
        {"empty <> 5", Crit("<>5"), num, Oper::Nil(), true},
        {"number <= 5", Crit("<=5"), num, Oper::Num(5), true},
        {"number >= 5", Crit(">=5"), num, Oper::Num(4.5), false},
        // an empty criterion cell matches empty cells only
        {"empty value, empty cell", Oper::Nil(), num, Oper::Nil(), true},
        {"empty value, empty text", Oper::Nil(), num, Str(""), false},
        {"empty value, zero", Oper::Nil(), num, Oper::Num(0), false},
        // "=" is typed by the column; "&=" admits both readings
        {"= empty column, empty cell", Crit("="), nil, Oper::Nil(), true},
        {"= empty column, empty text", Crit("="), nil, Str(""), false},
        {"= text column, empty text", Crit("="), txt, Str(""), true},
        {"= text column, empty cell", Crit("="), txt, Oper::Nil(), false},
        {"&= empty cell", Crit("&="), txt, Oper::Nil(), true},
        {"&= empty text", Crit("&="), txt, Str(""), true},
        // numbers equal within 5 machine epsilons
        {"1 and 1 + 4e-16", Oper::Num(1), num, Oper::Num(1 + 4e-16), true},
        {"1 and 1.000000001", Oper::Num(1), num, Oper::Num(1.000000001), false},
        {"0 and -0", Oper::Num(0), num, Oper::Num(-0.0), true},
        {"0.3 and 0.1 + 0.2", Crit("=0.3"), num, Oper::Num(0.1 + 0.2), true},
        {"NaN never equal", Oper::Num(std::nan("")), num, Oper::Num(std::nan("")), false},
        // a value without operator keeps its own type; "=" is typed by the column
        {"5 against text 5", Oper::Num(5), txt, Str("5"), false},
        {"=5 in a text column", Crit("=5"), txt, Str("5"), true},
        {"=5 in a number column", Crit("=5"), num, Oper::Num(5), true},
        {"=1 in a logical column", Crit("=1"), lgc, Oper::Bool(true), true},
        {"&1 against a number", Crit("&1"), num, Oper::Num(1), true},
        {"&1 against a text", Crit("&1"), num, Str("1"), true},
        {"&1 against TRUE", Crit("&1"), num, Oper::Bool(true), true},
        // texts: locale collation, case ignored; types in order
        {"case ignored", Str("abc"), txt, Str("ABC"), true},
        {">b against c", Crit(">b"), txt, Str("c"), true},
        {">b against a", Crit(">b"), txt, Str("A"), false},
        {">b against a number", Crit(">b"), txt, Oper::Num(5), false},
        {"<b against a number", Crit("<b"), txt, Oper::Num(5), true},
        {"a* is a plain text", Str("a*"), txt, Str("abc"), false},
        {"a* equals itself", Str("a*"), txt, Str("A*"), true},
        // wildcards and regular expressions
        {"~5* against 5", Crit("~5*"), num, Oper::Num(5), true},
        {"~5* against 55", Crit("~5*"), num, Str("55"), true},
        {"~a?c case-blind", Crit("~a?c"), txt, Str("ABC"), true},
        {"~a* against a logical", Crit("~a*"), txt, Oper::Bool(true), false},
        {"~~5 against 5", Crit("~~5"), num, Oper::Num(5), false},
        {"~~5\\.0+ against 5", Crit("~~5\\.0+"), num, Oper::Num(5), true},
        {"~~^a.* against Apple", Crit("~~^a.*"), txt, Str("Apple"), true},
        {"~~b whole text", Crit("~~b"), txt, Str("abc"), false},
        {"~~[ does not compile", Crit("~~["), txt, Str("["), false},
        {"¬~~[ negates the no-match", Crit("¬~~["), txt, Str("["), true},
        {"¬~a* against b", Crit("¬~a*"), txt, Str("b"), true},
        // keywords and type tests
        {"#BLANK three spaces", Crit("#BLANK"), txt, Str("   "), true},
        {"#BLANK empty text", Crit("#BLANK"), txt, Str(""), false},
        {"#BLANK empty cell", Crit("#BLANK"), txt, Oper::Nil(), false},
        {"#BLANK tab and line ends", Crit("#BLANK"), txt, Str("\t\r\n "), true},
        {"#BLANK no-break and ideographic spaces", Crit("#BLANK"), txt, Str("\u00A0\u3000\u2003"), true},
        {"#BLANK a letter among spaces", Crit("#BLANK"), txt, Str("\u00A0a\u3000"), false},
        {"#BLANK zero-width space is no space", Crit("#BLANK"), txt, Str("\u200B"), false},
        {"#BLANK a letter beyond the basic plane", Crit("#BLANK"), txt, Str(" \U00010400 "), false},
        {"#ZLS empty text", Crit("#ZLS"), txt, Str(""), true},
        {"#ZLS spaces", Crit("#ZLS"), txt, Str(" "), false},
        {"¬#N text", Crit("¬#N"), num, Str("a"), true},
        {"¬#N empty", Crit("¬#N"), num, Oper::Nil(), true},
        {"¬#N number", Crit("¬#N"), num, Oper::Num(5), false},
        {"#TYPE number column", Crit("#TYPE"), num, Oper::Num(3), true},
        {"#TYPE number column, text", Crit("#TYPE"), num, Str("3"), false},
        {"#EMPTY", Crit("#EMPTY"), num, Oper::Nil(), true},
        {"#BOOL", Crit("#BOOL"), num, Oper::Bool(false), true},
        {"#TXT", Crit("#TXT"), num, Str(""), true},
        {"#ERR", Crit("#ERR"), num, Oper::Err(xlerrNA), true},
        {"TRUE against TRUE", Crit("TRUE"), num, Oper::Bool(true), true},
        {"TRUE against 1", Crit("TRUE"), num, Oper::Num(1), false},
        {"FALSE against FALSE", Oper::Bool(false), num, Oper::Bool(false), true},
        // error values
        {"#N/A against #N/A", Oper::Err(xlerrNA), num, Oper::Err(xlerrNA), true},
        {"#N/A against #DIV/0!", Oper::Err(xlerrNA), num, Oper::Err(xlerrDiv0), false},
        {"missing criterion against #N/A", Oper::Missing(), num, Oper::Err(xlerrNA), false},
    };
    for (const MatchCase& c : cases) {
        const CriterionRecord rec = Typed(c.criterion, c.columnType);
        EXPECT_EQ(Matches(rec, c.cell), c.match) << c.label;
    }
}

TEST_F(CriteriaMatchTest, ListsMatchAnyElementOrNoneForNotInLists) {
    const CriterionRecord notIn = Typed(Oper::Array(1, 3, {Value::Text(u"¬"), Value::Number(5), Value::Number(7)}), kTypeNumber);
    EXPECT_FALSE(Matches(notIn, Oper::Num(5)));
    EXPECT_TRUE(Matches(notIn, Oper::Num(6)));
    EXPECT_FALSE(Matches(notIn, Oper::Nil())) << "a not-in list never keeps an empty cell";

    const CriterionRecord conditions = Typed(Oper::Array(1, 2, {Value::Text(u"<5"), Value::Number(7)}), kTypeNumber);
    EXPECT_TRUE(Matches(conditions, Oper::Num(3)));
    EXPECT_TRUE(Matches(conditions, Oper::Num(7)));
    EXPECT_FALSE(Matches(conditions, Oper::Num(6)));

    const CriterionRecord texts = Typed(Oper::Array(2, 1, {Value::Text(u"a"), Value::Text(u"b")}), kTypeText);
    EXPECT_TRUE(Matches(texts, Str("B")));
    EXPECT_FALSE(Matches(texts, Str("c")));

    // Plain texts in any order and case, next to conditions.
    const CriterionRecord mixed = Typed(
        Oper::Array(1, 5, {Value::Text(u"pear"), Value::Text(u"Apple"), Value::Text(u"fig"), Value::Text(u">x"), Value::Number(3)}),
        kTypeText);
    for (const char* yes : {"APPLE", "Fig", "Pear", "xy", "zebra"}) EXPECT_TRUE(Matches(mixed, Str(yes))) << yes;
    for (const char* no : {"apples", "b", "", "x"}) EXPECT_FALSE(Matches(mixed, Str(no))) << no;
    EXPECT_TRUE(Matches(mixed, Oper::Num(3)));
    EXPECT_FALSE(Matches(mixed, Oper::Num(4)));
    const CriterionRecord notInTexts = Typed(Oper::Array(1, 3, {Value::Text(u"¬"), Value::Text(u"y"), Value::Text(u"x")}), kTypeText);
    EXPECT_FALSE(Matches(notInTexts, Str("X")));
    EXPECT_TRUE(Matches(notInTexts, Str("z")));
    EXPECT_TRUE(Matches(notInTexts, Oper::Num(1)));

    // Elements are typed by the criterion's column: "=1" is the number 1 here.
    const CriterionRecord typed = Typed(Oper::Array(1, 2, {Value::Text(u"=1"), Value::Text(u"~x*")}), kTypeNumber);
    EXPECT_TRUE(Matches(typed, Oper::Num(1)));
    EXPECT_FALSE(Matches(typed, Str("1")));
    EXPECT_TRUE(Matches(typed, Str("xyz")));
    EXPECT_FALSE(Matches(typed, Str("yx")));
}

TEST_F(CriteriaMatchTest, DescendingOrderInvertsAllButTheEmptyRules) {
    const CriterionRecord two = Typed(Oper::Num(2), kTypeNumber);
    const Oper three = Oper::Num(3), text = Str("x"), empty = Oper::Nil();
    EXPECT_EQ(CompareCellWithCriterion(three.raw(), two, 1), 1);
    EXPECT_EQ(CompareCellWithCriterion(three.raw(), two, -1), -1);
    EXPECT_EQ(CompareCellWithCriterion(text.raw(), two, 1), 1) << "texts after numbers";
    EXPECT_EQ(CompareCellWithCriterion(text.raw(), two, -1), -1);
    EXPECT_EQ(CompareCellWithCriterion(empty.raw(), two, 1), 1);
    EXPECT_EQ(CompareCellWithCriterion(empty.raw(), two, -1), 1) << "empty cells after everything";
    const CriterionRecord nothing = Typed(Oper::Nil(), kTypeNumber);
    EXPECT_EQ(CompareCellWithCriterion(three.raw(), nothing, -1), -1) << "every cell before an empty value";
}

TEST_F(CriteriaMatchTest, UnpreparedRecordsAnswerTheSame) {
    for (const char* text : {"~a*", "~~a.c", "<b"}) {
        CriterionRecord rec = Typed(Crit(text), kTypeText);
        const Oper cell = Str("abc");
        const bool prepared = Matches(rec, cell);
        rec.Prepared.reset();
        EXPECT_EQ(Matches(rec, cell), prepared) << text;
    }
}

}  // namespace
