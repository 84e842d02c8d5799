// INTERSECT and ISLIKE2 through their entry points.
#include <string>

#include "entry_calls.h"

// INTERSECT takes two arguments, and ISLIKE2 takes three: the text, the pattern and CaseSensitive.
XLL_EXPORT LPXLOPER12 XLL_CALL INTERSECT_12(LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL ISLIKE2_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);

using namespace testing_support;
using namespace entry_calls;

namespace {

// Both sheets are in Book1.xlsx. One is the sheet whose references the Intersect helper prints
// without a prefix.
class IntersectIsLikeTest : public AddinTest {
protected:
    IntersectIsLikeTest() {
        one = &excel.AddSheet(L"Book1.xlsx", L"One");
        two = &excel.AddSheet(L"Book1.xlsx", L"Two");
    }
    // What INTERSECT answers: "R2C2:R3C3" for a one-area reference on sheet
    // One, "other sheet ..." on another sheet, or the value it shows.
    std::string Intersect(Oper a, Oper b) {
        // CallRaw hands back the raw answer, so a reference can be read before it is freed.
        LPXLOPER12 r = CallRaw(INTERSECT_12, {std::move(a), std::move(b)});
        std::string shown;
        const DWORD type = r->xltype & xltypeMask;
        if (type == xltypeRef) {
            const XLMREF12& m = *r->val.mref.lpmref;
            // Only the first area is printed. Rows and columns are zero-based, so rows 1–2 and
            // columns 1–2 print as R2C2:R3C3.
            const XLREF12& area = m.reftbl[0];
            shown = (r->val.mref.idSheet == one->Id() ? "" : "other sheet ") +
                    ("R" + std::to_string(area.rwFirst + 1) + "C" + std::to_string(area.colFirst + 1) + ":R" +
                     std::to_string(area.rwLast + 1) + "C" + std::to_string(area.colLast + 1));
            if (m.count != 1) shown += " areas " + std::to_string(m.count);
            // A reference answer marked xlbitDLLFree is released here through xlAutoFree12; any
            // other answer goes through Take.
            if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
            return shown;
        }
        return Show(Take(r));
    }
    Oper On(standin::Sheet* s, int r1, int c1, int r2, int c2) { return standin::Excel::RefTo(*s, r1, c1, r2, c2); }
    standin::Sheet* one;
    standin::Sheet* two;
};

TEST_F(IntersectIsLikeTest, OverlapIsAReferenceOrNA) {
    EXPECT_EQ(Intersect(On(one, 0, 0, 2, 2), On(one, 1, 1, 3, 3)), "R2C2:R3C3");  // A1:C3, B2:D4
    EXPECT_EQ(Intersect(On(one, 1, 1, 3, 3), On(one, 3, 3, 4, 4)), "R4C4:R4C4") << "touching ranges share a cell";
    EXPECT_EQ(Intersect(On(one, 0, 0, 2, 0), On(one, 0, 2, 2, 2)), "#N/A");       // A1:A3, C1:C3
    EXPECT_EQ(Intersect(On(one, 0, 0, 2, 2), On(two, 0, 0, 2, 2)), "#N/A") << "different sheets";
    EXPECT_EQ(Intersect(Num(1), On(one, 0, 0, 2, 2)), "#N/A");
    EXPECT_EQ(Intersect(On(one, 0, 0, 2, 2), Oper()), "#N/A");
    // Each area reads as {rwFirst, rwLast, colFirst, colLast}, so these are A1:A10 and F1. Against
    // A5:D5 the answer is A5, from the first area.
    EXPECT_EQ(Intersect(Oper::Ref(one->Id(), {{0, 9, 0, 0}, {0, 0, 5, 5}}), On(one, 4, 0, 4, 3)), "R5C1:R5C1")
        << "the first areas only";
}

TEST_F(IntersectIsLikeTest, IsLike2) {
    struct Case {
        Oper text, pattern, caseSensitive;
        const char* want;
    };
    // CaseSensitive is off when omitted or empty. The pattern knows only ? and *, so dots and
    // brackets match themselves. A number is matched as its six-decimal text, an error as the text
    // comes back unchanged, and a non-text pattern gives #VALUE!. A column of texts gives a column
    // of answers.
    const Case cases[] = {
        {Str("abc"), Str("a*"), Oper(), "TRUE"},
        {Str("abc"), Str("A?C"), Oper(), "TRUE"},
        {Str("abc"), Str("A?C"), Bool(true), "FALSE"},
        {Str("abc"), Str("A?C"), Oper::Nil(), "TRUE"},
        {Str("abc"), Str("a.c"), Oper(), "FALSE"},  // the dot stands for itself
        {Str("a.c"), Str("a.c"), Oper(), "TRUE"},
        {Str("(x)+"), Str("(x)+"), Oper(), "TRUE"},
        {Num(5), Str("5"), Oper(), "FALSE"},        // 5 reads as 5.000000
        {Num(5), Str("5*"), Oper(), "TRUE"},
        {Bool(true), Str("tr?e"), Oper(), "TRUE"},
        {Oper::Nil(), Str("*"), Oper(), "TRUE"},
        {Oper::Nil(), Str("?"), Oper(), "FALSE"},
        {Err(xlerrDiv0), Str("*"), Oper(), "#DIV/0!"},
        {Str("5"), Num(5), Oper(), "#VALUE!"},
        {Str(""), Oper::Nil(), Oper(), "#VALUE!"},
        {Str("a"), Row({T("a")}), Oper(), "#VALUE!"},
        {Oper(), Str("*"), Oper(), "#VALUE!"},
        {Str("a"), Str("*"), Str("maybe"), "#ERROR: Expected boolean for CaseSensitive"},
        {Column({T("apple"), E(xlerrNA), T("banana")}), Str("a*"), Oper(), "{TRUE;#N/A;FALSE}"},
        {Grid(1, 1, {T("APPLE")}), Str("a*"), Oper(), "TRUE"},
    };
    // The index is printed because these cases carry no label.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Call(ISLIKE2_12, {cases[i].text, cases[i].pattern, cases[i].caseSensitive}), cases[i].want)
            << "case " << i;
}

}  // namespace
