// The Excel value class: conversions, comparison, arrays, references through
// the stand-in, and the typed option readers.
#include <cmath>
#include <memory>

#include "support.h"
#include "toolkit/readers.h"
#include "toolkit/xloper.h"

using namespace testing_support;
using xll::CXlOper;

namespace {

// Wraps a wide literal as a text value, so text rows in the tables read like the other rows.
CXlOper Text(const wchar_t* s) { return CXlOper(s); }

// One table row: a value, and what ToBool, ToNum, ToInt and ToText must each give for it.
struct ConversionCase {
    const char* label;
    CXlOper value;
    bool toBool;
    double toNum;
    int toInt;
    const wchar_t* toText;
};

// Worked examples from the rows. -2.75 gives ToInt -2, so it truncates toward zero. 3e9 keeps its
// ToNum but gives ToInt 0 because it is outside int. Numbers print with six decimals. Text
// converts to a number only after ASCII white space is trimmed. "tRuE" is true as a boolean yet 0
// as a number.
TEST(XlOperConversions, Table) {
    const ConversionCase cases[] = {
        {"number", CXlOper(5.0), true, 5, 5, L"5.000000"},
        {"negative fraction", CXlOper(-2.75), true, -2.75, -2, L"-2.750000"},
        {"zero", CXlOper(0.0), false, 0, 0, L"0.000000"},
        {"beyond int range", CXlOper(3e9), true, 3e9, 0, L"3000000000.000000"},
        {"TRUE", CXlOper::Logical(true), true, 1, 1, L"TRUE"},
        {"FALSE", CXlOper::Logical(false), false, 0, 0, L"FALSE"},
        {"text true", Text(L"tRuE"), true, 0, 0, L"tRuE"},
        {"text false", Text(L"FALSE"), false, 0, 0, L"FALSE"},
        {"numeric text", Text(L" 12.5 "), true, 12.5, 12, L" 12.5 "},
        {"zero text", Text(L"0"), false, 0, 0, L"0"},
        {"numeric text in ASCII white space", Text(L"\t7\r\n"), true, 7, 7, L"\t7\r\n"},
        {"no-break and ideographic spaces are no white space", Text(L"\u00A07\u3000"), false, 0, 0, L"\u00A07\u3000"},
        {"other text", Text(L"abc"), false, 0, 0, L"abc"},
        {"error", CXlOper::Error(xlerrNA), false, 0, 0, L""},
        {"empty", CXlOper::Nil(), false, 0, 0, L""},
        {"missing", CXlOper::Missing(), false, 0, 0, L""},
        {"uninitialised", CXlOper(), false, 0, 0, L""},
    };
    // Every conversion is checked on every row, and the label goes into each failure message to
    // show which row failed.
    for (const ConversionCase& c : cases) {
        EXPECT_EQ(c.value.ToBool(), c.toBool) << c.label;
        EXPECT_EQ(c.value.ToNum(), c.toNum) << c.label;
        EXPECT_EQ(c.value.ToInt(), c.toInt) << c.label;
        EXPECT_EQ(c.value.ToText(), c.toText) << c.label;
    }
}

// A default-built value answers no type question with true, and Missing and Nil stay distinct
// kinds.
TEST(XlOperTests, FalseWhenUninitialised) {
    CXlOper u;
    EXPECT_FALSE(u.IsInitialized());
    EXPECT_FALSE(u.IsNum() || u.IsStr() || u.IsBool() || u.IsErr() || u.IsMulti() || u.IsRef() || u.IsMissing() || u.IsNil());
    EXPECT_TRUE(CXlOper::Missing().IsMissing());
    EXPECT_FALSE(CXlOper::Missing().IsNil());
    EXPECT_FALSE(CXlOper::Nil().IsMissing());
}

// Each pair (i, j) is compared both ways, and each element with itself. So Compare must give
// exactly -1, 0 or 1 in list order, and must never give the same sign in both directions.
TEST(XlOperCompare, OrdersByTypeThenValue) {
    // number < text < logical < error < array < missing < empty
    CXlOper arr;
    // A 1 x 1 array is enough to stand for the array kind in the order.
    arr.AllocArray(1, 1);
    std::vector<CXlOper> ordered;
    ordered.emplace_back(-1.0);
    ordered.emplace_back(10.0);
    ordered.push_back(Text(L"B"));   // same length: case-sensitive, upper case first
    ordered.push_back(Text(L"b"));
    ordered.push_back(Text(L"aa"));  // longer texts after shorter ones
    ordered.push_back(CXlOper::Logical(false));
    ordered.push_back(CXlOper::Logical(true));
    ordered.push_back(CXlOper::Error(xlerrNull));
    ordered.push_back(CXlOper::Error(xlerrNA));
    // Moved, so that the vector owns the single array.
    ordered.push_back(std::move(arr));
    ordered.push_back(CXlOper::Missing());
    ordered.push_back(CXlOper::Nil());
    for (size_t i = 0; i < ordered.size(); ++i)
        for (size_t j = 0; j < ordered.size(); ++j) {
            // For example, i = 2 ("B") against j = 4 ("aa") wants -1, because the shorter text
            // comes first whatever its letters.
            int want = i < j ? -1 : i > j ? 1 : 0;
            EXPECT_EQ(ordered[i].Compare(ordered[j]), want) << i << " vs " << j;
        }
}

// 1048576 rows and 16384 columns are the limits; one more, or zero rows, is refused. A refused
// call leaves the value uninitialised, as shown before the largest accepted size is allocated.
TEST(XlOperArrays, LimitsCellsAndShapes) {
    CXlOper a;
    EXPECT_FALSE(a.AllocArray(1048577, 1));
    EXPECT_FALSE(a.AllocArray(1, 16385));
    EXPECT_FALSE(a.AllocArray(0, 5));
    EXPECT_FALSE(a.IsInitialized());
    ASSERT_TRUE(a.AllocArray(1048576, 1));
    EXPECT_EQ(a.Rows(), 1048576);

    // The fill is copied into every cell. Changing one cell's text below leaves the others
    // unchanged, so each cell holds its own text.
    CXlOper fill(L"x");
    ASSERT_TRUE(a.AllocArray(2, 3, &fill));
    EXPECT_EQ(a.Rows(), 2);
    EXPECT_EQ(a.Cols(), 3);
    EXPECT_EQ(a.Cell(1, 2).Text(), L"x");
    a.Cell(1, 2).SetText(std::wstring_view(L"changed"));
    a.Cell(0, 0).SetNum(4);
    EXPECT_EQ(a.Cell(1, 1).Text(), L"x");
    EXPECT_EQ(a.Cell(1, 2).Text(), L"changed");
    // Row 2 of a 2-row array and column -1 are both out of range. Assigning the array into one of
    // its own cells throws a bad-type error, because arrays do not nest.
    EXPECT_THROW(a.Cell(2, 0), xll::CXlOutOfRangeException);
    EXPECT_THROW(a.Cell(0, -1), xll::CXlOutOfRangeException);
    EXPECT_THROW(a.Cell(0, 1).AssignCell(a), xll::CXlBadOperTypeException);

    CXlOper copy(a);  // deep copy: independent cells
    a.Cell(0, 0).SetNum(5);
    EXPECT_EQ(copy.Cell(0, 0).Num(), 4);
    EXPECT_EQ(copy.Cell(1, 2).Text(), L"changed");

    // A scalar reports one row, while missing, empty and error values report none.
    EXPECT_EQ(CXlOper(1.0).Rows(), 1);
    EXPECT_EQ(CXlOper::Missing().Rows(), 0);
    EXPECT_EQ(CXlOper::Nil().Cols(), 0);
    EXPECT_EQ(CXlOper::Error(xlerrNA).Rows(), 0);
}

TEST(XlOperArrays, CopyCellsInAndFillCells) {
    // The 2 x 2 block at (1, 1) of a 3 x 3 source: a text, an empty text, a
    // number and an empty cell.
    auto source = std::make_unique<CXlOper>();
    const CXlOper na = CXlOper::Error(xlerrNA);
    // The source is filled with #N/A, so a cell copied from outside the block would show up as an
    // error.
    ASSERT_TRUE(source->AllocArray(3, 3, &na));
    source->Cell(1, 1).SetText(std::wstring_view(L"abc"));
    source->Cell(1, 2).SetText(std::wstring_view());
    source->Cell(2, 1).SetNum(2.5);
    source->Cell(2, 2).SetNil();
    CXlOper a;
    ASSERT_TRUE(a.AllocArray(3, 4));
    a.FillCells(0, 0, 3, 4, CXlOper(L"fill").Raw());
    // lparray[4] is row 1, column 1 of the 3-column source (1 * 3 + 1). With a stride of 3, the 2
    // x 2 block lands on rows 1-2, columns 2-3 of the answer.
    a.CopyCellsIn(1, 2, &source->Raw().val.array.lparray[4], 2, 2, 3);
    source.reset();  // the copied texts are the array's own
    EXPECT_EQ(a.Cell(1, 2).Text(), L"abc");
    EXPECT_TRUE(a.Cell(1, 3).IsEmptyStr());
    EXPECT_EQ(a.Cell(2, 2).Num(), 2.5);
    EXPECT_TRUE(a.Cell(2, 3).IsNil());
    EXPECT_EQ(a.Cell(0, 3).Text(), L"fill");
    EXPECT_EQ(a.Cell(2, 1).Text(), L"fill");
    // Overwrites row 2, columns 0-1 with #DIV/0!, and leaves row 1 as filled.
    a.FillCells(2, 0, 1, 2, CXlOper::Error(xlerrDiv0).Raw());
    EXPECT_TRUE(a.Cell(2, 1).IsErr(xlerrDiv0));
    EXPECT_EQ(a.Cell(1, 1).Text(), L"fill");

    const XLOPER12 one = CXlOper(1.0).Raw();
    // A 1 x 2 block at column 3 would reach column 4 of a 4-column array, so the call throws.
    EXPECT_THROW(a.CopyCellsIn(2, 3, &one, 1, 2, 2), xll::CXlOutOfRangeException);
    EXPECT_THROW(a.FillCells(-1, 0, 1, 1, one), xll::CXlOutOfRangeException);
    CXlOper refused;  // a size the toolkit refused leaves no array
    // FillCells on a value without an array reports out of range, not a bad type.
    EXPECT_THROW(refused.FillCells(0, 0, 1, 1, one), xll::CXlOutOfRangeException);
    // An array's own raw value used as a source cell is refused, since cells cannot hold arrays.
    const XLOPER12 nested = a.Raw();
    EXPECT_THROW(a.CopyCellsIn(0, 0, &nested, 1, 1, 1), xll::CXlBadOperTypeException);
}

// A repeated block, or a cell repeated over a rectangle, shares the texts of
// its first copy: the answer stores them once, and they stay valid until the
// whole array is freed.
TEST(XlOperArrays, ShareCellsInRepeatsCellsWithTheirTexts) {
    CXlOper a;
    ASSERT_TRUE(a.AllocArray(3, 4));
    a.FillCells(0, 0, 3, 4, CXlOper(1.0).Raw());
    a.Cell(0, 0).SetText(std::wstring_view(L"abc"));
    a.Cell(0, 1).SetNil();
    // Shares the 1 x 2 block at (0, 0) into (1, 2): the cell at (1, 2) points at the same text as
    // (0, 0), and (1, 3) becomes empty.
    a.ShareCellsIn(1, 2, 0, 0, 1, 2);
    // Row 1, columns 1-3 now read 1, "abc", empty, because the call above ran first. Sharing them
    // into row 2 from column 0 gives the values checked below.
    a.ShareCellsIn(2, 0, 1, 1, 1, 3);
    EXPECT_EQ(a.Cell(1, 2).Text(), L"abc");
    EXPECT_EQ(a.Cell(1, 2).Raw().val.str, a.Cell(0, 0).Raw().val.str);
    EXPECT_TRUE(a.Cell(1, 3).IsNil());
    EXPECT_EQ(a.Cell(2, 0).Num(), 1);
    EXPECT_EQ(a.Cell(2, 1).Raw().val.str, a.Cell(0, 0).Raw().val.str);
    EXPECT_TRUE(a.Cell(2, 2).IsNil());
    // Repeats cell (0, 0) over the 2 x 2 rectangle at (1, 0), covering rows 1-2 and columns 0-1.
    a.ShareCellIn(1, 0, 2, 2, 0, 0);
    EXPECT_EQ(a.Cell(2, 1).Raw().val.str, a.Cell(0, 0).Raw().val.str);
    EXPECT_EQ(a.Cell(1, 0).Raw().val.str, a.Cell(0, 0).Raw().val.str);
    EXPECT_TRUE(a.Cell(2, 2).IsNil()) << "outside the rectangle";
    CXlOper copy(a);  // a copy holds texts of its own
    EXPECT_EQ(copy.Cell(2, 1).Text(), L"abc");

    // A 1 x 2 block placed at column 3 would need column 4.
    EXPECT_THROW(a.ShareCellsIn(2, 3, 0, 0, 1, 2), xll::CXlOutOfRangeException) << "beyond the array";
    // The source block at column 3 would also need column 4.
    EXPECT_THROW(a.ShareCellsIn(0, 0, 2, 3, 1, 2), xll::CXlOutOfRangeException) << "from beyond the array";
    // Source row 3 is past the last row, which is row 2.
    EXPECT_THROW(a.ShareCellIn(0, 0, 1, 1, 3, 0), xll::CXlOutOfRangeException) << "from beyond the array";
    // A 2-row rectangle starting at row 2 would need row 3.
    EXPECT_THROW(a.ShareCellIn(2, 0, 2, 1, 0, 0), xll::CXlOutOfRangeException) << "beyond the array";
    CXlOper refused;
    EXPECT_THROW(refused.ShareCellsIn(0, 0, 0, 0, 1, 1), xll::CXlOutOfRangeException);
}

TEST(XlOperArrays, CopyRowsToScattersWholeRows) {
    // Source rows (text, number), (empty text, empty), (text, text) go to
    // rows 2, 0 and 1 of the answer; its last column stays as it was.
    auto source = std::make_unique<CXlOper>();
    ASSERT_TRUE(source->AllocArray(3, 2));
    source->Cell(0, 0).SetText(std::wstring_view(L"first"));
    source->Cell(0, 1).SetNum(1);
    source->Cell(1, 0).SetText(std::wstring_view());
    source->Cell(1, 1).SetNil();
    source->Cell(2, 0).SetText(std::wstring_view(L"x"));
    source->Cell(2, 1).SetText(std::wstring_view(L"third"));
    CXlOper a;
    ASSERT_TRUE(a.AllocArray(3, 3));
    a.FillCells(0, 2, 3, 1, CXlOper(L"kept").Raw());
    const int at[] = {2, 0, 1};
    // Source row k lands on answer row at[k], so row 0 goes to row 2, row 1 to row 0 and row 2 to
    // row 1. Column 2 is not written.
    a.CopyRowsTo(source->Raw().val.array.lparray, 2, at, 2);
    source.reset();  // the copied texts are the array's own
    EXPECT_EQ(a.Cell(2, 0).Text(), L"first");
    EXPECT_EQ(a.Cell(2, 1).Num(), 1);
    EXPECT_TRUE(a.Cell(0, 0).IsEmptyStr());
    EXPECT_TRUE(a.Cell(0, 1).IsNil());
    EXPECT_EQ(a.Cell(1, 0).Text(), L"x");
    EXPECT_EQ(a.Cell(1, 1).Text(), L"third");
    EXPECT_EQ(a.Cell(1, 2).Text(), L"kept");

    const XLOPER12 one = CXlOper(1.0).Raw();
    const int beyond[] = {3};
    // Row 3 is past the last row of a 3-row answer.
    EXPECT_THROW(a.CopyRowsTo(&one, 1, beyond, 1), xll::CXlOutOfRangeException);
    const int first[] = {0};
    EXPECT_THROW(a.CopyRowsTo(&one, 1, first, 4), xll::CXlOutOfRangeException) << "wider than the array";
    const XLOPER12 nested = a.Raw();
    // A source row holding an array is refused, as with CopyCellsIn.
    EXPECT_THROW(a.CopyRowsTo(&nested, 1, first, 1), xll::CXlBadOperTypeException);
}

TEST(XlOperText, WideTextSurvivesTheBoundary) {
    std::wstring s = L"caf\u00e9 \U0001F600 end";
    CXlOper t(s);
    EXPECT_EQ(t.Text(), s);
    // The emoji takes two UTF-16 units. With 4-byte wchar_t the stored text is therefore one unit
    // longer than the wstring; with 2-byte wchar_t the sizes match.
    EXPECT_EQ(t.StrView().size(), s.size() + (sizeof(wchar_t) == 4 ? 1 : 0));  // one surrogate pair
    CXlOper longText(std::wstring(40000, L'a'));
    // 40000 characters are cut to 32767, not refused.
    EXPECT_EQ(longText.Text().size(), 32767u) << "Excel texts hold at most 32767 characters";
}

// UTF-8 (command lines, files) is read in its shortest forms only: each byte
// of anything else is U+FFFD, and the bytes after it are read afresh.
TEST(XlOperText, Utf8IsReadWellFormedOnly) {
    const struct {
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {"Zo\xC3\xAB \xF0\x9F\x98\x80", L"Zo\u00EB \U0001F600"},
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                  // an overlong '/'
        {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},        // the same in three bytes
        {"\xC3\x41", L"\uFFFDA"},                       // a cut sequence keeps the letter after it
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},        // a surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"a\x80", L"a\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xll::WideFromUtf8(c.bytes), c.wide) << c.bytes;
        // FirstInvalidUtf8 finds no invalid byte exactly when decoding produced no U+FFFD.
        EXPECT_EQ(xll::FirstInvalidUtf8(c.bytes) == std::string::npos, c.wide.find(L'\uFFFD') == std::wstring::npos);
    }
}

// The fixture supplies the excel object that the sheets and caller below are set on.
class XlOperReferences : public AddinTest {};

TEST_F(XlOperReferences, CoerceNameOffsetResize) {
    // The sheet has A1 = 1, A2 = "two" and A3 empty. XLREF12 lists first row, last row, first
    // column, last column.
    standin::Sheet& s = excel.AddSheet(L"Book1", L"Data");
    s.SetNumber(0, 0, 1);
    s.SetText(1, 0, u"two");
    XLREF12 area{0, 2, 0, 0};  // A1:A3
    CXlOper ref = CXlOper::Ref(s.Id(), area);
    EXPECT_EQ(ref.Rows(), 3);
    EXPECT_EQ(ref.Cols(), 1);
    // Coercing the 3-cell reference gives an array that Excel owns, with the empty cell read as
    // Nil.
    CXlOper values = ref.Coerce();
    ASSERT_TRUE(values.IsMulti());
    EXPECT_EQ(values.Cell(0, 0).Num(), 1);
    EXPECT_EQ(values.Cell(1, 0).Text(), L"two");
    EXPECT_TRUE(values.Cell(2, 0).IsNil());
    EXPECT_EQ(values.OwnerKind(), CXlOper::Owner::Excel);

    // A single empty cell gives Nil, not a 1 x 1 array.
    CXlOper one = CXlOper::Ref(s.Id(), XLREF12{2, 2, 0, 0}).Coerce();
    EXPECT_TRUE(one.IsNil()) << "an empty cell coerces to an empty value";

    EXPECT_EQ(ref.GetSheetName(), L"[Book1]Data");
    std::wstring book, sheet;
    ref.GetBookAndSheet(book, sheet);
    EXPECT_EQ(book, L"Book1");
    EXPECT_EQ(sheet, L"Data");

    // Moving 5 rows up from row 0 stops at row 0 and keeps the height, so the rows stay 0-2; the
    // columns move to column 2.
    XLREF12 moved = ref.Offset(-5, 2).FirstArea();
    EXPECT_EQ(moved.rwFirst, 0);
    EXPECT_EQ(moved.rwLast, 2);
    EXPECT_EQ(moved.colFirst, 2);
    // Row 1048570 plus 100 rows and 20000 columns are clamped to the last sheet row (1048575) and
    // column (16383) rather than refused.
    XLREF12 big = ref.Offset(1048570, 0).Resize(100, 20000).FirstArea();
    EXPECT_EQ(big.rwLast, 1048575);
    EXPECT_EQ(big.colLast, 16383);

    EXPECT_THROW(CXlOper(1.0).GetSheetName(), xll::CXlBadOperTypeException);
    // A one-area reference has only area 0.
    EXPECT_THROW(ref.Area(1), xll::CXlOutOfRangeException);
}

TEST_F(XlOperReferences, CallerAndItsSize) {
    standin::Sheet& s = excel.AddSheet(L"Book1", L"Sheet1");
    int rows = 0, cols = 0;
    // Before any caller is set, the size query fails.
    EXPECT_FALSE(xll::XlGetCallerSize(rows, cols));
    // Rows 4-6 and columns 1-2 give the 3 x 2 size checked below.
    standin::Excel::SetCaller(s, 4, 1, 6, 2);
    ASSERT_TRUE(xll::XlGetCallerSize(rows, cols));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(CXlOper::GetCaller().GetSheetName(), L"[Book1]Sheet1");
}

// ------------------------------------------------------------- readers

template <class T>
struct ReadCase {
    const char* label;
    CXlOper value;
    unsigned flags;
    T want;
    const wchar_t* error;  // expected message, or null
};

template <class T, class Reader>
void RunReadCases(const std::vector<ReadCase<T>>& cases, Reader read, T def) {
    for (const auto& c : cases) {
        // Every case reads an option named "Opt", so that name appears in the expected messages.
        xll::CScalarConvertParams<T> p{L"Opt", c.flags, def};
        if (c.error) {
            try {
                read(c.value, p);
                ADD_FAILURE() << c.label << ": no failure";
            } catch (const xll::CXlRuntimeException& e) {
                EXPECT_EQ(e.Message(), c.error) << c.label;
            }
        } else {
            EXPECT_EQ(read(c.value, p), c.want) << c.label;
        }
    }
}

// Under 0x20, Missing and Nil give the default 7, while with flags 0 Missing fails. 0x80 lets
// empty text, and 0x40 any non-numeric text, take the default. Under 0x10 a zero integer part also
// gives the default, so 0.5, -0.5 and 1e-300 truncate to 0 and give 7, while -3.9 truncates to -3.
// 3e9 does not fit int32_t and fails.
TEST(Readers, LongBlankRulesAndConversions) {
    const wchar_t* bad = L"Expected long integer for Opt";
    CXlOper one;
    one.AllocArray(1, 1);
    one.Cell(0, 0).SetNum(9);
    CXlOper two;
    two.AllocArray(1, 2);
    std::vector<ReadCase<int32_t>> cases;
    cases.push_back({"missing, M", CXlOper::Missing(), 0x20, 7, nullptr});
    cases.push_back({"empty cell, M", CXlOper::Nil(), 0x20, 7, nullptr});
    cases.push_back({"missing, no rule", CXlOper::Missing(), 0, 0, bad});
    cases.push_back({"empty text, E", Text(L""), 0x80, 7, nullptr});
    cases.push_back({"empty text, no E", Text(L""), 0x20, 0, bad});
    cases.push_back({"any text, T", Text(L"abc"), 0x40, 7, nullptr});
    cases.push_back({"other text", Text(L"abc"), 0x20, 0, bad});
    cases.push_back({"numeric text", Text(L"12"), 0x20, 12, nullptr});
    cases.push_back({"zero, Z", CXlOper(0.0), 0x10, 7, nullptr});
    cases.push_back({"zero, no Z", CXlOper(0.0), 0x20, 0, nullptr});
    cases.push_back({"truncated", CXlOper(-3.9), 0x20, -3, nullptr});
    // Z applies to the whole part read: no 0 reaches a reader's caller under it.
    cases.push_back({"a fraction, Z", CXlOper(0.5), 0x10, 7, nullptr});
    cases.push_back({"a negative fraction, Z", CXlOper(-0.5), 0x10, 7, nullptr});
    cases.push_back({"a tiny number, Z", CXlOper(1e-300), 0x10, 7, nullptr});
    cases.push_back({"text zero, Z", Text(L"0"), 0x10, 7, nullptr});
    cases.push_back({"FALSE, Z", CXlOper::Logical(false), 0x10, 7, nullptr});
    cases.push_back({"a fraction, no Z", CXlOper(0.5), 0x20, 0, nullptr});
    cases.push_back({"logical", CXlOper::Logical(true), 0x20, 1, nullptr});
    cases.push_back({"too large", CXlOper(3e9), 0x20, 0, bad});
    cases.push_back({"error", CXlOper::Error(xlerrNA), 0x20, 0, bad});
    // A one-cell array is read as its cell; two cells fail.
    cases.push_back({"one-cell array", one, 0x20, 9, nullptr});
    cases.push_back({"two-cell array", two, 0x20, 0, bad});
    // An uninitialised value fails with a message of its own shape.
    cases.push_back({"uninitialised", CXlOper(), 0x20, 0, L"Opt is not initialized. Expected long integer."});
    RunReadCases<int32_t>(cases, xll::XlReadScalarLong, 7);
}

// For bools, 2.0 reads as true, and zero under 0x10 takes the default. Empty text counts as blank
// only under 0x80, so here it fails. For doubles, 0xA0 combines 0x80 and 0x20. -32768 fits a short
// and 40000 does not.
TEST(Readers, BoolDoubleShortText) {
    std::vector<ReadCase<bool>> bools;
    bools.push_back({"text true", Text(L"TRUE"), 0x20, true, nullptr});
    bools.push_back({"number", CXlOper(2.0), 0x20, true, nullptr});
    bools.push_back({"zero with Z takes default", CXlOper(0.0), 0x10, true, nullptr});
    bools.push_back({"empty text is not blank", Text(L""), 0x20, false, L"Expected boolean for Opt"});
    bools.push_back({"other text", Text(L"yes"), 0x20, false, L"Expected boolean for Opt"});
    RunReadCases<bool>(bools, xll::XlReadScalarBool, true);

    std::vector<ReadCase<double>> doubles;
    doubles.push_back({"text number", Text(L"1.5e2"), 0x20, 150.0, nullptr});
    doubles.push_back({"empty text, E", Text(L""), 0xA0, 0.5, nullptr});
    doubles.push_back({"text", Text(L"x"), 0x20, 0, L"Expected number for Opt"});
    RunReadCases<double>(doubles, xll::XlReadScalarDouble, 0.5);

    std::vector<ReadCase<int16_t>> shorts;
    shorts.push_back({"in range", CXlOper(-32768.0), 0x20, -32768, nullptr});
    shorts.push_back({"out of range", CXlOper(40000.0), 0x20, 0, L"Expected short integer for Opt"});
    RunReadCases<int16_t>(shorts, xll::XlReadScalarShort, 1);

    xll::CScalarConvertParams<const wchar_t*> text{L"SetID", 0x20, L"A"};
    EXPECT_EQ(xll::XlReadScalarText(CXlOper::Missing(), text), L"A");
    EXPECT_EQ(xll::XlReadScalarText(Text(L""), text), L"");
    // The text reader prints numbers with six decimals and logicals as words; an error value
    // throws a conversion exception.
    EXPECT_EQ(xll::XlReadScalarText(CXlOper(1.0), text), L"1.000000");
    EXPECT_EQ(xll::XlReadScalarText(CXlOper::Logical(false), text), L"FALSE");
    EXPECT_THROW(xll::XlReadScalarText(CXlOper::Error(xlerrNA), text), xll::CXlConversionException);
}

TEST(Readers, VectorsAndMatrices) {
    // With 0x20, 0x80 and 0x10 together, Nil, empty text and 0 each give 9, as does -0.5, whose
    // integer part is 0.
    xll::CScalarConvertParams<int32_t> types{L"TotalTypes", 0x20 | 0x80 | 0x10, 9};
    CXlOper row;
    row.AllocArray(1, 4);
    row.Cell(0, 0).SetNum(1);
    row.Cell(0, 1).SetNil();
    row.Cell(0, 2).SetText(std::wstring_view(L""));
    row.Cell(0, 3).SetNum(0);
    EXPECT_EQ(xll::XlReadVectorLong(row, types), (std::vector<int32_t>{1, 9, 9, 9}));
    row.Cell(0, 3).SetNum(-0.5);
    EXPECT_EQ(xll::XlReadVectorLong(row, types), (std::vector<int32_t>{1, 9, 9, 9}));
    // Missing gives an empty vector, and a scalar gives a vector of one element, with 0.5 becoming
    // 9 under 0x10.
    EXPECT_TRUE(xll::XlReadVectorLong(CXlOper::Missing(), types).empty());
    EXPECT_EQ(xll::XlReadVectorLong(CXlOper(4.0), types), (std::vector<int32_t>{4}));
    EXPECT_EQ(xll::XlReadVectorLong(CXlOper(0.5), types), (std::vector<int32_t>{9}));

    row.Cell(0, 2).SetText(std::wstring_view(L"x"));
    try {
        xll::XlReadVectorLong(row, types);
        ADD_FAILURE();
    } catch (const xll::CXlConversionException& e) {
        // The failing cell (0, 2) is reported 1-based as [3].
        EXPECT_EQ(e.Message(), L"Expected long integer for TotalTypes[3]");
    }
    CXlOper square;
    square.AllocArray(2, 2, nullptr);
    // Fills 0..3 row by row, so (1, 1) holds 3.
    for (int i = 0; i < 4; ++i) square.Cell(i / 2, i % 2).SetNum(i);
    try {
        xll::XlReadVectorDouble(square, xll::CScalarConvertParams<double>{L"Weights", 0x20, 0});
        ADD_FAILURE();
    } catch (const xll::CXlConversionException& e) {
        // A 2 x 2 array is neither a row nor a column, so the vector reader refuses it.
        EXPECT_EQ(e.Message(), L"Expected vector for Weights");
    }
    xll::DoubleMatrix m = xll::XlReadMatrixDouble(square, xll::CScalarConvertParams<double>{L"M", 0x20, 0});
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.at(1, 1), 3);
    square.Cell(1, 0).SetText(std::wstring_view(L"bad"));
    try {
        xll::XlReadMatrixDouble(square, xll::CScalarConvertParams<double>{L"M", 0x20, 0});
        ADD_FAILURE();
    } catch (const xll::CXlConversionException& e) {
        // Cell (1, 0) is reported 1-based, with the row first, as [2, 1].
        EXPECT_EQ(e.Message(), L"Expected number for M[2, 1]");
    }
}

TEST(Labels, FormatArgumentLabel) {
    // -1 leaves out an index, and shown indexes are 1-based. A first index of -1 gives the bare
    // name even when a column is given.
    EXPECT_EQ(xll::FormatArgumentLabel(L"TotalTypes", 0, -1), L"TotalTypes[1]");
    EXPECT_EQ(xll::FormatArgumentLabel(L"TotalTypes", -1, 3), L"TotalTypes");
    EXPECT_EQ(xll::FormatArgumentLabel(L"Values", 1, 4), L"Values[2, 5]");
}

}  // namespace
