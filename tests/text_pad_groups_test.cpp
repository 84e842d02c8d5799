// PAD.TEXT, REVERSE.TEXT and GROUPS through their exported entry points.
#include <span>
#include <string>
#include <vector>

#include "addin/app.h"
#include "entry_calls.h"

// The exports keep their own signatures. Length is a plain int32_t, so the cases pass 0, -1 and
// 32768 as integers, and GROUPS_12 takes its text as a pointer to XCHAR units.
XLL_EXPORT LPXLOPER12 XLL_CALL PAD_TEXT_12(LPXLOPER12 pad, LPXLOPER12 text, int32_t length, LPXLOPER12 padEnd);
XLL_EXPORT LPXLOPER12 XLL_CALL REVERSE_TEXT_12(LPXLOPER12 text, LPXLOPER12 numChars);
XLL_EXPORT LPXLOPER12 XLL_CALL GROUPS_12(const XCHAR* text, LPXLOPER12 groupNumber, LPXLOPER12 maxChars,
                                         LPXLOPER12 groupType, LPXLOPER12 startPos, LPXLOPER12 endPos);

using namespace testing_support;
using namespace entry_calls;

namespace {

class TextFunctionsTest : public AddinTest {};

// The answer of a call: its text, or "#VALUE!"-style error text, or "<other>".
std::string Show(const Reading& r) {
    // Any shape other than 1 x 1 shows as <array>, so a case expecting one text fails visibly when
    // an array comes back.
    if (r.rows != 1 || r.cols != 1) return "<array>";
    return standin::Utf8(standin::DisplayText(r.cells[0]));
}

// ------------------------------------------------------------------ PAD.TEXT

struct PadCase {
    Oper pad;
    const char* text;
    int32_t length;
    Oper padEnd;
    const char* want;
};

// Length 5 around x needs 4 units of pad, so ab repeats to abab. For abc the padding at the end is
// the first four units, abca. With no pad and a longer text, the text is cut to the length,
// keeping its end (def), or its start (abc) when padEnd is TRUE. An empty pad falls back to
// blanks; a number pad and a zero or negative length give #VALUE!.
TEST_F(TextFunctionsTest, PadTextPadsWithTheRepeatedPadOrCuts) {
    const PadCase cases[] = {
        {Str("ab"), "x", 5, Oper::Missing(), "ababx"},
        {Str("ab"), "x", 5, Oper::Bool(true), "xabab"},
        // The pad doubles to abcabc; in front the padding ends with c next to the text.
        {Str("abc"), "x", 5, Oper::Missing(), "cabcx"},
        {Str("abc"), "x", 5, Oper::Bool(true), "xabca"},
        {Oper::Missing(), "abcdef", 3, Oper::Missing(), "def"},
        {Oper::Missing(), "abcdef", 3, Oper::Bool(true), "abc"},
        {Str(""), "x", 3, Str(""), "  x"},
        {Oper::Missing(), "abc", 3, Oper::Missing(), "abc"},
        {Oper::Num(0), "x", 3, Oper::Missing(), "#VALUE!"},
        {Oper::Missing(), "x", 0, Oper::Missing(), "#VALUE!"},
        {Oper::Missing(), "x", -1, Oper::Missing(), "#VALUE!"},
        // A text longer than a cell can hold is refused, not built.
        {Oper::Missing(), "x", 32768, Oper::Missing(), "#VALUE!"},
    };
    for (const PadCase& c : cases) {
        // The trace names the case on failure, since PadCase has no label.
        SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.length));
        Oper pad = c.pad, text = Str(c.text), padEnd = c.padEnd;
        EXPECT_EQ(Show(Take(PAD_TEXT_12(pad.get(), text.get(), c.length, padEnd.get()))), c.want);
    }
    Oper pad = Oper::Missing(), text = Str("x"), padEnd = Oper::Missing();
    // 32767, a cell's limit, is the longest length accepted; 32768 among the cases gave #VALUE!.
    Reading longest = Take(PAD_TEXT_12(pad.get(), text.get(), 32767, padEnd.get()));
    EXPECT_EQ(Single(longest).text.size(), 32767u);
}

TEST_F(TextFunctionsTest, PadTextKeepsTheShapeAndRefusesAnyNonText) {
    Oper pad = Str("0"), padEnd = Oper::Missing();
    Oper texts = Arr(2, 1, {T("7"), T("123")});
    // A 2 x 1 array keeps its shape, each text padded with 0 to three units: 7 becomes 007 and 123
    // stays as it is.
    Reading r = Take(PAD_TEXT_12(pad.get(), texts.get(), 3, padEnd.get()));
    ASSERT_EQ(r.rows, 2);
    EXPECT_TRUE(IsText(r.at(0, 0), "007"));
    EXPECT_TRUE(IsText(r.at(1, 0), "123"));
    Oper mixed = Arr(2, 2, {T("a"), T("b"), T("c"), Value::Number(5)});
    // One number among the texts makes the whole answer a single #VALUE!, not one error in that
    // cell.
    EXPECT_EQ(Show(Take(PAD_TEXT_12(pad.get(), mixed.get(), 3, padEnd.get()))), "#VALUE!");
    Oper number = Oper::Num(5);
    EXPECT_EQ(Show(Take(PAD_TEXT_12(pad.get(), number.get(), 3, padEnd.get()))), "#VALUE!");
}

// ------------------------------------------------------------------ REVERSE.TEXT

TEST_F(TextFunctionsTest, ReverseTextReversesTheWholeTextOrOneEnd) {
    // On abcdE a positive count reverses the last k units, so 2 gives Ed; a negative count
    // reverses the first k, so -2 gives ba. A count past the length in either direction, a text
    // count and the lowest 32-bit value all reverse the whole text.
    const struct {
        Oper numChars;
        const char* want;
    } cases[] = {
        {Oper::Missing(), "Edcba"}, {Oper::Num(2), "Ed"},        {Oper::Num(-2), "ba"},
        {Oper::Num(9), "Edcba"},    {Oper::Num(-9), "Edcba"},    {Str("2"), "Edcba"},
        {Oper::Num(-2147483648.0), "Edcba"},
    };
    for (const auto& c : cases) {
        Oper text = Str("abcdE"), k = c.numChars;
        EXPECT_EQ(Show(Take(REVERSE_TEXT_12(text.get(), k.get()))), c.want);
    }
}

TEST_F(TextFunctionsTest, ReverseTextLeavesOtherValuesAlone) {
    // Numbers and logicals come back unchanged in their places, and an empty text stays empty. A
    // missing text argument is #VALUE!.
    Oper row = Arr(1, 4, {T("ab"), Value::Number(5), Value::Bool(true), T("")}), k = Oper::Missing();
    Reading r = Take(REVERSE_TEXT_12(row.get(), k.get()));
    ASSERT_EQ(r.cols, 4);
    EXPECT_TRUE(IsText(r.at(0, 0), "ba"));
    EXPECT_TRUE(IsNumber(r.at(0, 1), 5));
    EXPECT_TRUE(r.at(0, 2).kind == Kind::Bool && r.at(0, 2).b);
    EXPECT_TRUE(IsText(r.at(0, 3), ""));
    Oper missing = Oper::Missing();
    EXPECT_EQ(Show(Take(REVERSE_TEXT_12(missing.get(), k.get()))), "#VALUE!");
}

// ------------------------------------------------------------------ whole characters

TEST_F(TextFunctionsTest, SurrogatePairsAreNeverSplit) {
    // U+1F600 takes two UTF-16 units. Lengths count units; a cut that would
    // split a pair leaves the pair out, and a reversal keeps its halves in order.
    const std::string smile = "\xF0\x9F\x98\x80";
    // a, the pair and b make 4 units. Reversing the last 3 takes the pair and b, giving b then the
    // pair. The last 2 units hold the pair's low half and b, so the half is dropped and only b is
    // left; -2 likewise leaves only a.
    auto reverse = [](const std::string& text, Oper k) {
        Oper t = Str(text);
        return Show(Take(REVERSE_TEXT_12(t.get(), k.get())));
    };
    EXPECT_EQ(reverse("a" + smile + "b", Oper::Missing()), "b" + smile + "a");
    EXPECT_EQ(reverse("a" + smile + "b", Oper::Num(3)), "b" + smile);
    EXPECT_EQ(reverse("a" + smile + "b", Oper::Num(2)), "b");
    EXPECT_EQ(reverse("a" + smile + "b", Oper::Num(-2)), "a");

    // With no pad, a cut to 2 units keeps b or a alone, since keeping more would halve the pair.
    // Padding x to 4 needs 3 units of pad, which hold one pair and no half, so the answer is one
    // unit short of the length. Length 5 needs 4 units, which hold two pairs.
    auto pad = [](Oper padText, const std::string& text, int32_t length, bool atEnd) {
        Oper t = Str(text), end = Oper::Bool(atEnd);
        return Show(Take(PAD_TEXT_12(padText.get(), t.get(), length, end.get())));
    };
    EXPECT_EQ(pad(Oper::Missing(), "a" + smile + "b", 2, false), "b");
    EXPECT_EQ(pad(Oper::Missing(), "a" + smile + "b", 2, true), "a");
    EXPECT_EQ(pad(Str(smile), "x", 4, false), smile + "x") << "three units of padding hold one whole pair";
    EXPECT_EQ(pad(Str(smile), "x", 4, true), "x" + smile);
    EXPECT_EQ(pad(Str(smile), "x", 5, false), smile + smile + "x");

    // Group 0 joins every group of characters other than a and b, which here means each pair. Max
    // 3 holds one pair, since the second would end at unit 4; -3 counts the same way from the end,
    // and 4 holds both pairs. Start 3, counting from 1, falls on the low half of the pair in a,
    // pair, b.
    auto groups = [](const std::string& text, Oper maxChars, Oper start) {
        std::u16string units = U(text);
        Oper all = Oper::Num(0), type = Str("[^ab]"), _ = Oper::Missing();
        return Show(Take(GROUPS_12(reinterpret_cast<const XCHAR*>(units.c_str()), all.get(), maxChars.get(),
                                   type.get(), start.get(), _.get())));
    };
    EXPECT_EQ(groups("a" + smile + smile + "b", Oper::Num(3), Oper::Missing()), smile);
    EXPECT_EQ(groups("a" + smile + smile + "b", Oper::Num(-3), Oper::Missing()), smile);
    EXPECT_EQ(groups("a" + smile + smile + "b", Oper::Num(4), Oper::Missing()), smile + smile);
    EXPECT_EQ(groups("a" + smile + "b", Oper::Missing(), Oper::Num(3)), smile) << "a start inside a pair takes it whole";
}

// ------------------------------------------------------------------ GROUPS

struct GroupsCase {
    const char* text;
    Oper group, maxChars, type, start, end;
    const char* want;
};

void ExpectGroups(std::span<const GroupsCase> cases) {
    for (const GroupsCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The UTF-16 copy lives to the end of the loop body, so the pointer passed to GROUPS_12
        // stays valid through the call.
        std::u16string text = U(c.text);
        Oper g = c.group, m = c.maxChars, t = c.type, s = c.start, e = c.end;
        EXPECT_EQ(Show(Take(GROUPS_12(reinterpret_cast<const XCHAR*>(text.c_str()), g.get(), m.get(), t.get(), s.get(),
                                      e.get()))),
                  c.want);
    }
}

TEST_F(TextFunctionsTest, GroupsPicksRunsOfOneKindOfCharacter) {
    const Oper _ = Oper::Missing();
    // On xy12pq345rs6 the default type picks the digit runs 12, 345 and 6. Group 1 gives 12, -1
    // gives the last run, 0 joins them all, and 4, past the end, gives an empty text. With group
    // 2, max 2 keeps 34 and max -2 keeps 45. Type 1 picks letters; type 3 picks numbers with their
    // separator, so 3.14, against 3 for type 0. Start 4 lands on the 2 of 12, and an end before
    // the start is #VALUE!.
    const GroupsCase cases[] = {
        {"xy12pq345rs6", _, _, _, _, _, "12"},
        {"xy12pq345rs6", Oper::Num(2), _, _, _, _, "345"},
        {"xy12pq345rs6", Oper::Num(-1), _, _, _, _, "6"},
        {"xy12pq345rs6", Oper::Num(-2), _, _, _, _, "345"},
        {"xy12pq345rs6", Oper::Num(0), _, _, _, _, "123456"},
        {"xy12pq345rs6", Oper::Num(4), _, _, _, _, ""},
        {"xy12pq345rs6", Oper::Num(2), Oper::Num(2), _, _, _, "34"},
        {"xy12pq345rs6", Oper::Num(2), Oper::Num(-2), _, _, _, "45"},
        {"xy12pq345rs6", Oper::Num(0), _, Oper::Num(1), _, _, "xypqrs"},
        {"xy12pq345rs6", Oper::Num(-1), _, Oper::Num(2), _, _, "rs"},
        {"x3.14y", _, _, Oper::Num(3), _, _, "3.14"},
        {"x3.14y", _, _, Oper::Num(0), _, _, "3"},
        {"x3.14y", Oper::Num(0), _, Oper::Num(4.9), _, _, "xy"},  // truncated to 4
        {"xy12pq345rs6", _, _, _, Oper::Num(4), _, "2"},
        {"xy12pq345rs6", _, _, _, Oper::Num(99), _, "6"},
        {"xy12pq345rs6", Oper::Num(-1), _, _, _, Oper::Num(99), "6"},
        {"xy12pq345rs6", _, _, _, Oper::Num(5), Oper::Num(3), "#VALUE!"},
        {"beautiful", Oper::Num(2), _, Str("[aeiou]"), _, _, "i"},
        {"abc", _, _, Str("[a"), _, _, "#VALUE!"},
        {"x7y3", _, _, Oper::Bool(true), _, _, "7"},
        {"x7y3", _, _, Oper::Num(7), _, _, "7"},
        {"a33b3", _, _, Str("3"), _, _, "33"},  // a text is a pattern, never a number
        {"12x", Str("2"), _, _, _, _, "12"},    // a text group number is the default
        {"12x", _, _, Oper::Err(xlerrNA), _, _, "#VALUE!"},
        {"", _, _, _, _, _, ""},
        {"1a2", Oper::Num(-2147483648.0), _, _, _, _, ""},
    };
    ExpectGroups(cases);
}

// A character beyond the basic plane (a surrogate pair) is tested whole, and
// a backward walk keeps its halves in order.
TEST_F(TextFunctionsTest, GroupsTestsWholeCharacters) {
    const Oper _ = Oper::Missing();
    const std::string deseret = "\xF0\x90\x90\x80", zero = "\xF0\x9D\x9F\x98", smile = "\xF0\x9F\x98\x80";
    const std::string letters = "ab" + deseret + "cd", digits = "12" + zero + "34";
    const std::string smiles = "x" + smile + "a" + smile + smile + "y";
    const std::string twoSmiles = smile + smile, withSeparator = "1" + smile + ".2";
    // Max 0 leaves a group uncut, so the first three cases return the whole text with its pair
    // inside. The smiles text holds the groups pair and pair-pair, which groups 2, -1 and -2 pick.
    // Max -3 over the joined 6 units keeps only the last pair, and max 3 on letters stops at ab,
    // before the pair's high half.
    const GroupsCase cases[] = {
        {letters.c_str(), Oper::Num(1), Oper::Num(0), Str("\\p{L}"), _, _, letters.c_str()},
        {letters.c_str(), Oper::Num(0), Oper::Num(0), Str("\\p{L}"), _, _, letters.c_str()},
        {digits.c_str(), Oper::Num(1), Oper::Num(0), Str("\\d"), _, _, digits.c_str()},
        {smiles.c_str(), Oper::Num(2), _, Str("\\p{So}"), _, _, twoSmiles.c_str()},
        {smiles.c_str(), Oper::Num(-1), _, Str("\\p{So}"), _, _, twoSmiles.c_str()},
        {smiles.c_str(), Oper::Num(-2), _, Str("\\p{So}"), _, _, smile.c_str()},
        {smiles.c_str(), Oper::Num(0), Oper::Num(-3), Str("\\p{So}"), _, _, smile.c_str()},
        {letters.c_str(), Oper::Num(1), Oper::Num(3), Str("\\p{L}"), _, _, "ab"},  // no half of a pair
        {letters.c_str(), Oper::Num(-1), _, Str("[^a-c]"), _, _, "d"},
        {smiles.c_str(), Oper::Num(0), _, Oper::Num(2), _, _, smiles.c_str()},
        {smiles.c_str(), Oper::Num(0), _, Oper::Num(1), _, _, "xay"},
        {withSeparator.c_str(), Oper::Num(-1), _, Oper::Num(4), _, _, smile.c_str()},
    };
    ExpectGroups(cases);
}

TEST_F(TextFunctionsTest, GroupsUsesTheDecimalSeparatorOfExcel) {
    // A comma as Excel's decimal separator comes from the add-in's facts.
    const xll::CXlOper saved = DecimalSeparator;
    // Restored right after the call and before any check, so later tests see the original
    // separator.
    DecimalSeparator = xll::CXlOper(L",");
    std::u16string text = u"x3,14.5y";
    Oper g = Oper::Missing(), type = Oper::Num(3), _ = Oper::Missing();
    Reading r = Take(GROUPS_12(reinterpret_cast<const XCHAR*>(text.c_str()), g.get(), _.get(), type.get(), _.get(),
                               _.get()));
    DecimalSeparator = saved;
    // With a comma as the separator, 3,14 is one number and the dot ends it, so .5 stays out.
    EXPECT_EQ(Show(r), "3,14");
}

}  // namespace
