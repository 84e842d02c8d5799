// References to the calling sheet as Excel passes them: one area in the short
// form, which names no sheet. Every function that reads a part of such a
// reference (a column, a row, a block, its header) must answer as it does on
// the same cells given in the long form, and a function that answers a part
// of the reference answers it in the form it was given.
#include <functional>
#include <string>
#include <vector>

#include "addin/orvandel.h"
#include "entry_calls.h"
#include "toolkit/entry_params.h"

XLL_EXPORT LPXLOPER12 XLL_CALL VSORTC_12(XLL_PARAMS_16(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL LISTDISTINCTS_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL COUNTDISTINCTS_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL COMPARE_LISTS_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL FILTER_VISIBLE_12(XLL_PARAMS_2(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL FILTER_IFS_12(XLL_PARAMS_39(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL MEMMATCH_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VLINTERP2_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL SUMCOLS_12(XLL_PARAMS_2(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL TOTALS_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL RESIZE_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL SLICES_12(XLL_PARAMS_3(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL INTERSECT_12(XLL_PARAMS_2(LPXLOPER12));
XLL_EXPORT LPXLOPER XLL_CALL DIFF_4(XLL_PARAMS_6(LPXLOPER));

namespace {

using namespace entry_calls;
using standin::Area;

// Data!A1:C5 a table (Item, Qty, Price) whose row 3 is hidden, Data!E1:F3 an
// interpolation table; the calls come from Data!I21.
class CallingSheetTest : public LookupSheetTest {
protected:
    CallingSheetTest() {
        Put(0, 0, 3, {T("Item"), T("Qty"), T("Price"), T("b"), N(2), N(20), T("a"), N(150), N(10), T("c"), N(3),
                      N(30), T("a"), N(200), N(40)});
        Put(0, 4, 2, {N(1), N(10), N(2), N(20), N(3), N(30)});
        data->SetRowHidden(2, true);
        standin::Excel::SetCaller(*data, 20, 8, 20, 8);
    }
};

// What an entry point answered: a reference as its form and area, any other
// value as it shows.
std::string Answer(LPXLOPER12 r) {
    const XLOPER12& v = *r;
    const XLREF12* area = nullptr;
    std::string form;
    if ((v.xltype & xltypeMask) == xltypeSRef) form = "short ", area = &v.val.sref.ref;
    if ((v.xltype & xltypeMask) == xltypeRef) form = "long ", area = &v.val.mref.lpmref->reftbl[0];
    std::string shown = area ? form + std::to_string(area->rwFirst) + ":" + std::to_string(area->rwLast) + "," +
                                   std::to_string(area->colFirst) + ":" + std::to_string(area->colLast)
                             : Show(testing_support::Take(r));
    if (area && (v.xltype & xlbitDLLFree)) xlAutoFree12(r);
    return shown;
}

TEST_F(CallingSheetTest, ShortReferencesAnswerAsLongOnes) {
    using Range = std::function<Oper(int, int, int, int)>;
    struct Case {
        const char* name;
        std::function<std::string(const Range&)> call;
    };
    const Case cases[] = {
        {"VSORTC", [](const Range& at) { return Answer(CallRaw(&VSORTC_12, {at(1, 0, 4, 2), Num(1)})); }},
        {"LISTDISTINCTS", [](const Range& at) { return Answer(CallRaw(&LISTDISTINCTS_12, {at(1, 0, 4, 0)})); }},
        {"COMPARE.LISTS",
         [](const Range& at) { return Answer(CallRaw(&COMPARE_LISTS_12, {at(1, 0, 4, 0), at(1, 0, 2, 0)})); }},
        {"FILTER.VISIBLE", [](const Range& at) { return Answer(CallRaw(&FILTER_VISIBLE_12, {at(0, 0, 4, 2)})); }},
        {"FILTER.IFS, a criterion on a column named by its header",
         [](const Range& at) {
             return Answer(CallRaw(&FILTER_IFS_12, {Num(0), at(0, 0, 4, 2), Str("Item"), Str("Qty"), Str(">100")}));
         }},
        {"MEMMATCH", [](const Range& at) { return Answer(CallRaw(&MEMMATCH_12, {Str("c"), at(1, 0, 4, 0)})); }},
        {"VLINTERP2", [](const Range& at) { return Answer(CallRaw(&VLINTERP2_12, {Num(2.5), at(0, 4, 2, 5), Num(2)})); }},
        {"SUMCOLS, a column excluded by its header",
         [](const Range& at) { return Answer(CallRaw(&SUMCOLS_12, {at(0, 0, 4, 2), Str("Price")})); }},
        {"TOTALS, floating, read a row at a time",
         [](const Range& at) {
             const int previous = SetTotalsBlockCells(3);
             const std::string answer = Answer(CallRaw(&TOTALS_12, {at(1, 1, 4, 2)}));
             SetTotalsBlockCells(previous);
             return answer;
         }},
        {"RESIZE", [](const Range& at) { return Answer(CallRaw(&RESIZE_12, {at(0, 0, 4, 2), Num(2), Num(2), Num(2)})); }},
        {"SLICES", [](const Range& at) { return Answer(CallRaw(&SLICES_12, {at(0, 0, 4, 2), Num(3)})); }},
        {"INTERSECT", [](const Range& at) { return Answer(CallRaw(&INTERSECT_12, {at(0, 0, 4, 2), at(2, 1, 9, 1)})); }},
    };
    const Range longForm = [&](int r1, int c1, int r2, int c2) { return Ref(r1, c1, r2, c2); };
    const Range shortForm = [](int r1, int c1, int r2, int c2) { return Oper::SRef(Area{r1, r2, c1, c2}); };
    for (const Case& c : cases) {
        std::string expected = c.call(longForm);
        EXPECT_NE(expected.rfind('#', 0), 0u) << c.name << ": " << expected;
        // A reference answered comes back in the form it was given.
        if (expected.rfind("long ", 0) == 0) expected.replace(0, 5, "short ");
        EXPECT_EQ(c.call(shortForm), expected) << c.name;
    }
}

// A whole column of the calling sheet on Excel's main thread, where the add-in
// asks Excel how many rows hold values.
TEST_F(CallingSheetTest, WholeShortColumnsAreCutToTheUsedRows) {
    const MainThreadScope mainThread;
    const Oper longColumn = Ref(0, 0, 1048575, 0), shortColumn = Oper::SRef(Area{0, 1048575, 0, 0});
    EXPECT_EQ(Call(&COUNTDISTINCTS_12, {shortColumn}), Call(&COUNTDISTINCTS_12, {longColumn}));
    EXPECT_EQ(Call(&COUNTDISTINCTS_12, {shortColumn}), "4");
}

// The older form's reference arguments arrive in its short form as well
// (XLREF in place of XLREF12): DIFF_4, the one older entry point taking a
// reference, reads it from the calling sheet as it reads the long form.
TEST_F(CallingSheetTest, OlderFormShortReferencesAnswerAsLongOnes) {
    const XLREF qty{1, 4, 1, 1};  // Data!B2:B5: 2, 150, 3, 200
    XLMREF area{1, {qty}};
    XLOPER longRef{}, shortRef{}, missing{};
    longRef.xltype = xltypeRef;
    longRef.val.mref = {&area, data->Id()};
    shortRef.xltype = xltypeSRef;
    shortRef.val.sref = {1, qty};
    missing.xltype = xltypeMissing;
    const auto diff = [&](XLOPER& range) {
        LPXLOPER r = DIFF_4(&range, &missing, &missing, &missing, &missing, &missing);
        std::string shown;
        if ((r->xltype & xltypeMask) != xltypeMulti) {
            shown = "type " + std::to_string(r->xltype & xltypeMask);
        } else {
            for (int i = 0; i < r->val.array.rows; ++i) {
                const XLOPER& cell = r->val.array.lparray[i];
                shown += (i ? "," : "") + ((cell.xltype & xltypeMask) == xltypeNum ? std::to_string(int(cell.val.num)) : "-");
            }
        }
        if (r->xltype & xlbitDLLFree) xlAutoFree(r);
        return shown;
    };
    EXPECT_EQ(diff(longRef), "0,148,-147,197");
    EXPECT_EQ(diff(shortRef), "0,148,-147,197");
}

}  // namespace
