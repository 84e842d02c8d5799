// The lookups' shared layer: options, prepared keys, column selectors, key
// comparison, and the memory keys under which positions are remembered.
#include <string>
#include <vector>

#include "lookup/options.h"
#include "memory/positions.h"
#include "memory/stores.h"
#include "support.h"

using namespace testing_support;
using xll::CXlOper;

namespace {

// Text and Num wrap a wide string or a double as a CXlOper, so one case table can mix argument
// kinds in a single initializer list.
CXlOper Text(const wchar_t* s) { return CXlOper(s); }
CXlOper Num(double v) { return CXlOper(v); }

// Returns the cell's text as a std::wstring so EXPECT_EQ can compare it directly with a wide
// literal.
std::wstring TextOf(const xll::CXlCell& c) { return c.Text(); }

// ------------------------------------------------------------------ options

TEST(LookupOptions, SortOrderFromNumbersTextsAndLogicals) {
    // Each case pairs a Sorted argument with the order ReadSortOrderOption must give. 5, TRUE and
    // texts such as "Asc" or "yes" read as ascending, and -1 or "Des" as descending. -0.5, the two
    // letters "As", "No", FALSE, nil, an error and a missing argument all read as Unsorted.
    const struct {
        CXlOper value;
        SortOrder want;
    } cases[] = {
        {Text(L"Asc"), Ascending},        {Text(L"ascending"), Ascending}, {Text(L"yes"), Ascending},
        {Text(L"TRUE"), Ascending},       {Num(5), Ascending},             {CXlOper::Logical(true), Ascending},
        {Text(L"Des"), Descending},       {Text(L"descending"), Descending}, {Num(-1), Descending},
        {Num(-0.5), Unsorted},            {Text(L"As"), Unsorted},         {Text(L"No"), Unsorted},
        {CXlOper::Logical(false), Unsorted}, {CXlOper::Nil(), Unsorted},   {CXlOper::Error(xlerrNA), Unsorted},
        {CXlOper::Missing(), Unsorted},   {Num(3e12), Unsorted},  // outside 32 bits counts as 0
    };
    // The failure message prints the argument as text, so a failing row can be told apart from the
    // others in the table.
    for (const auto& c : cases) EXPECT_EQ(ReadSortOrderOption(c.value), c.want) << xll::Utf8FromWide(c.value.ToText());
}

TEST(LookupOptions, ExactMatchAndTheNotFoundValue) {
    // The cases show that FALSE means approximate only when the order is Ascending or Descending.
    // Every non-logical value, and TRUE or a missing argument, means exact.
    const struct {
        CXlOper value;
        int order;
        bool exact;
        const char* notFound;  // display text of the not-found value
    } cases[] = {
        {CXlOper::Missing(), Ascending, true, "#N/A"},
        {CXlOper::Logical(true), Ascending, true, "#N/A"},
        {CXlOper::Logical(false), Unsorted, true, "#N/A"},  // FALSE means exact on an unsorted table
        {CXlOper::Logical(false), Ascending, false, "#N/A"},
        {CXlOper::Logical(false), Descending, false, "#N/A"},
        {Text(L"none"), Ascending, true, "none"},
        {Num(0), Unsorted, true, "0"},
    };
    for (const auto& c : cases) {
        // The argument is copied because ReadExactMatchOption rewrites it into the not-found
        // value. A logical or missing argument leaves #N/A behind, while the text "none" and the
        // number 0 stay as they are.
        CXlOper notFound = c.value;
        EXPECT_EQ(ReadExactMatchOption(notFound, c.order), c.exact) << c.notFound;
        // standin::Read turns the raw oper back into cells, so the first cell's display text can
        // be compared with the expected not-found text.
        EXPECT_EQ(standin::Utf8(standin::DisplayText(standin::Read(notFound.Raw()).cells[0])), c.notFound);
    }
}

TEST(LookupOptions, MemoryTypeAndName) {
    // ReadMemoryType gives 2 for a missing argument or an empty text, and 4 for a nonempty text,
    // which it also copies into name. Numbers 0, 1 and 3.7 give 0, 1 and 3, so a fraction is cut
    // to its integer part. 4, -1, logicals, nil and errors give -1.
    const struct {
        CXlOper value;
        int want;
        const wchar_t* name;
    } cases[] = {
        {CXlOper::Missing(), 2, L""}, {Text(L""), 2, L""},  {Text(L"Prices"), 4, L"Prices"},
        {Num(3.7), 3, L""},           {Num(0), 0, L""},     {Num(1), 1, L""},
        {Num(4), -1, L""},            {Num(-1), -1, L""},   {CXlOper::Logical(true), -1, L""},
        {CXlOper::Nil(), -1, L""},    {CXlOper::Error(xlerrNA), -1, L""},
    };
    for (const auto& c : cases) {
        // name starts empty on each round, so a case that sets no name can be checked against L"".
        std::wstring name;
        EXPECT_EQ(ReadMemoryType(c.value, name), c.want) << xll::Utf8FromWide(c.value.ToText());
        EXPECT_EQ(name, c.name);
    }
}

// ------------------------------------------------------------------ prepared keys

class PrepareTest : public AddinTest {};

TEST_F(PrepareTest, KeysBecomeNumbersDatesOrFoldedTexts) {
    // One row of six keys covers a text, an empty cell, a date-like text, a wildcard text, a
    // number and a logical, and each must come out as a different prepared kind.
    standin::Oper in = Oper::Array(1, 6, {Value::Text(u"ABC"), Value(), Value::Text(u"2020-01-31"), Value::Text(u"A*"),
                                          Value::Number(5), Value::Bool(true)});
    // FromArg12 wraps the raw oper the way an argument arrives from Excel, so PrepareLookupValues
    // reads it as it would in a real call.
    const CXlOper values = CXlOper::FromArg12(in.get());
    CXlOper keys;
    // On an unsorted table the call returns true because "A*" holds a wildcard. keys receives one
    // prepared value per key cell: texts folded to lower case, the empty cell as 0, and the date
    // text as the serial 43861.
    EXPECT_TRUE(PrepareLookupValues(values, 1, 6, keys, Unsorted, false, false));
    EXPECT_EQ(TextOf(keys.Cell(0, 0)), L"abc");
    EXPECT_TRUE(keys.Cell(0, 1).IsNum() && keys.Cell(0, 1).Num() == 0);
    EXPECT_TRUE(keys.Cell(0, 2).IsNum() && keys.Cell(0, 2).Num() == 43861);
    EXPECT_EQ(TextOf(keys.Cell(0, 3)), L"a*");
    EXPECT_EQ(keys.Cell(0, 4).Num(), 5);
    EXPECT_TRUE(keys.Cell(0, 5).IsBool());

    EXPECT_FALSE(PrepareLookupValues(values, 1, 6, keys, Ascending, false, false)) << "sorted: no wildcards";
    // The seventh argument true makes the keys case-sensitive, so "ABC" keeps its case. The return
    // is still true because of "A*".
    EXPECT_TRUE(PrepareLookupValues(values, 1, 6, keys, Unsorted, false, true));
    EXPECT_EQ(TextOf(keys.Cell(0, 0)), L"ABC") << "case-sensitive keys keep their case";
    // A row count of 0 is refused by throwing CXlErrorException, not by returning false.
    EXPECT_THROW(PrepareLookupValues(values, 0, 6, keys, Unsorted, false, false), xll::CXlErrorException);
}

// Lower-casing a regular expression turns \W, \D, \S and \B into their
// opposites; case-blindness comes from the expression's own flag instead.
TEST_F(PrepareTest, RegularExpressionPatternsKeepTheirCase) {
    // Both patterns contain upper-case letters that lower-casing would change: escapes such as \W
    // and the class [A-Z].
    standin::Oper in = Oper::Array(1, 2, {Value::Text(u"\\W+\\D\\S\\B"), Value::Text(u"[A-Z]*")});
    const CXlOper values = CXlOper::FromArg12(in.get());
    CXlOper keys;
    // With the sixth argument set, the keys are treated as patterns. The call returns false, and
    // each pattern is kept exactly as given, even without the case-sensitive flag.
    EXPECT_FALSE(PrepareLookupValues(values, 1, 2, keys, Unsorted, true, false)) << "patterns set no wildcard flag";
    EXPECT_EQ(TextOf(keys.Cell(0, 0)), L"\\W+\\D\\S\\B");
    EXPECT_EQ(TextOf(keys.Cell(0, 1)), L"[A-Z]*");
}

// ------------------------------------------------------------------ selectors

class SelectorTest : public AddinTest {};

TEST_F(SelectorTest, NumbersAndHeaderLabels) {
    // The sheet's first row holds the labels Id, Name, Qty and name, so the label "name" appears
    // twice, differing only in case.
    auto& sheet = excel.AddSheet(L"Book1", L"Data");
    const char16_t* labels[] = {u"Id", u"Name", u"Qty", u"name"};
    for (int c = 0; c < 4; ++c) sheet.Set(0, c, Value::Text(labels[c]));
    // A reference to A1:D1 serves as the header row for range tables; the array below supplies its
    // own first row instead.
    standin::Oper row = standin::Excel::RefTo(sheet, 0, 0, 0, 3);
    const CXlOper headerRow = CXlOper::FromArg12(row.get());
    // The array's first row holds Id, NAME, the number 3 and name, then a data row. Its labels
    // differ in case from the sheet's, so lookups must ignore case to resolve the same way.
    standin::Oper arr = Oper::Array(2, 4, {Value::Text(u"Id"), Value::Text(u"NAME"), Value::Number(3), Value::Text(u"name"),
                                           Value::Number(1), Value::Number(2), Value::Number(3), Value::Number(4)});
    const CXlOper table = CXlOper::FromArg12(arr.get());

    // Each case gives the selectors, whether resolution succeeds, the expected 1-based columns and
    // whether a label was used. For example, {2, 3.9} gives {2, 3}, since 3.9 is cut to 3.
    // {"name", 1} gives {2, 1}, because the first label equal to "name" ignoring case is in column
    // 2. 0, -1, 5 (beyond 4 columns) and TRUE fail. "nosuch" fails after header has already been
    // set.
    const struct {
        std::vector<Value> items;
        bool ok;
        std::vector<int32_t> columns;
        bool header;
    } cases[] = {
        {{Value::Number(2), Value::Number(3.9)}, true, {2, 3}, false},
        {{Value::Text(u"name"), Value::Number(1)}, true, {2, 1}, true},  // first of two equal labels
        {{Value::Number(0)}, false, {}, false},
        {{Value::Number(-1)}, false, {}, false},
        {{Value::Number(5)}, false, {}, false},
        {{Value::Bool(true)}, false, {}, false},
        {{Value::Text(u"nosuch"), Value::Number(1)}, false, {}, true},
    };
    for (const auto& c : cases) {
        standin::Oper sel = Oper::Array(1, static_cast<int>(c.items.size()), c.items);
        const CXlOper selectors = CXlOper::FromArg12(sel.get());
        const int n = static_cast<int>(c.items.size());
        std::vector<int32_t> columns;
        bool header = false;
        // A return of 0 means success. Each case runs against the range's header row and then
        // against the array's first row, and both must agree on columns and header.
        EXPECT_EQ(ResolveRangeColumnSelectors(columns, n, header, 4, selectors, headerRow) == 0, c.ok);
        EXPECT_EQ(header, c.header);
        if (c.ok) {
            EXPECT_EQ(columns, c.columns);
        }
        // header is reset because the range call may have set it, and the array call must be seen
        // to set it on its own.
        header = false;
        EXPECT_EQ(ResolveArrayColumnSelectors(columns, n, header, 4, selectors, table) == 0, c.ok);
        EXPECT_EQ(header, c.header);
        if (c.ok) {
            EXPECT_EQ(columns, c.columns);
        }
    }
    // Labels on an array table ignore case but nothing else; a number cell is no label.
    standin::Oper three = Oper::Str(u"3");
    std::vector<int32_t> columns;
    bool header = false;
    // The text "3" fails on the array even though its third header cell holds the number 3; a
    // label only matches a text cell.
    EXPECT_NE(ResolveArrayColumnSelectors(columns, 1, header, 4, CXlOper::FromArg12(three.get()), table), 0);
}

// ------------------------------------------------------------------ comparison

TEST(LookupCompare, SignOfCellMinusKey) {
    // Each case gives a cell, a key, the case flag and the expected sign of cell minus key.
    // Case-blind, "Abc" sorts below "abd" and a prefix sorts below the longer text. A text sorts
    // above a number, and TRUE above 10. Case-sensitive, "abc" sorts below "ABC", so lower case
    // comes first.
    const struct {
        CXlOper cell, key;
        bool caseSensitive;
        int sign;
    } cases[] = {
        {Text(L"Abc"), Text(L"abd"), false, -1}, {Text(L"ab"), Text(L"abc"), false, -1},
        {Text(L"ABC"), Text(L"abc"), false, 0},  {Text(L"b"), Text(L"abc"), false, 1},
        {Text(L"a"), Num(5), false, 1},          {Num(5), Text(L"a"), false, -1},
        {Num(2), Num(10), false, -1},            {CXlOper::Logical(true), Num(10), false, 1},
        {Text(L"abc"), Text(L"ABC"), true, -1},  {Text(L"ABC"), Text(L"abc"), true, 1},
        {Text(L"ABC"), Text(L"ABC"), true, 0},   {Text(L"abc"), Text(L"abd"), true, -1},
    };
    for (const auto& c : cases) {
        // The key as prepared: folded unless case-sensitive.
        LookupKeyText keyText;
        // keyText holds the key's prepared text, folded unless caseSensitive. CompareLookupKey is
        // given both it and the raw key, so the key is not prepared again on each comparison.
        keyText.Set(c.key.Raw(), c.caseSensitive);
        int got = CompareLookupKey(c.cell.Raw(), c.key.Raw(), keyText, c.caseSensitive);
        // Only the sign is fixed by the contract. (got > 0) - (got < 0) maps any result to -1, 0
        // or 1 before comparing.
        EXPECT_EQ((got > 0) - (got < 0), c.sign)
            << xll::Utf8FromWide(c.cell.ToText()) << " vs " << xll::Utf8FromWide(c.key.ToText());
    }
}

// ------------------------------------------------------------------ memory keys

class MemoryKeyTest : public AddinTest {
protected:
    // The three global stores are emptied first so no position from an earlier test can be
    // recalled. The store-size checks below also rely on starting from nothing.
    MemoryKeyTest() {
        DestroyStore(RowIDStringStore);
        DestroyStore(RowIDLongStore);
        DestroyStore(ColIDLongStore);
        sheet = &excel.AddSheet(L"Book1.xlsx", L"Sheet1");
    }
    // The calling range as a reference, from (row, col) 0-based.
    CXlOper Caller(int row, int col, int lastRow = -1) {
        // A negative lastRow stands for a one-cell caller. Otherwise the reference runs from row
        // to lastRow in the single column col.
        standin::Oper o = standin::Excel::RefTo(*sheet, row, col, lastRow < 0 ? row : lastRow, col);
        const CXlOper view = CXlOper::FromArg12(o.get());
        // The returned value is built from view rather than returned as view; view was made from
        // o, a local that ends with this function.
        CXlOper copy(view);
        return copy;
    }
    // Points at the Sheet1 added in the constructor, which the caller references are built on.
    standin::Sheet* sheet;
};

TEST_F(MemoryKeyTest, KeyTextsOfEachKind) {
    // Rows 4..8 and column 6, counted from 0, are rows 5..9 of column G, so the first result cell
    // is R5C7.
    const CXlOper g5 = Caller(4, 6, 8);  // G5:G9
    // Each case gives a memory kind, the direction, the result cell's offset within G5:G9, and the
    // key and line expected after the recall. BookSheetRowCol keys the row when vertical and the
    // column when horizontal, so offset 2 horizontal gives C9. RowCol sets no text key but sets
    // line to the 0-based row 4 or column 6. NoMemory and the unknown kind 7 leave both key and
    // line as they were.
    const struct {
        int kind;
        bool vertical;
        int offset;
        const wchar_t* key;
        int line;
    } cases[] = {
        {BookSheetCell, true, 0, L"[Book1.xlsx]Sheet1!R5C7", -7},
        {BookSheetCell, true, 3, L"[Book1.xlsx]Sheet1!R8C7", -7},  // result cell 3 of G5:G9 is G8
        {BookSheetCell, false, 0, L"[Book1.xlsx]Sheet1!R5C7", -7},
        {BookSheetRowCol, true, 0, L"[Book1.xlsx]Sheet1!R5", -7},
        {BookSheetRowCol, false, 0, L"[Book1.xlsx]Sheet1!C7", -7},
        {BookSheetRowCol, false, 2, L"[Book1.xlsx]Sheet1!C9", -7},
        {NamedMemory, true, 0, L"[Book1.xlsx]!RPrices4", 4},
        {NamedMemory, false, 0, L"Prices4", 4},
        {RowCol, true, 0, L"untouched", 4},
        {RowCol, false, 0, L"untouched", 6},
        {NoMemory, true, 0, L"untouched", -7},
        {7, true, 0, L"untouched", -7},
    };
    for (const auto& c : cases) {
        std::wstring key = L"untouched";
        int line = -7;
        int got = c.vertical ? RecallVerticalMatchPosition(c.kind, g5, c.offset, key, line, L"Prices")
                             : RecallHorizontalMatchPosition(c.kind, g5, c.offset, key, line, L"Prices");
        // With empty stores every recall answers -1, yet it still fills in the key or line that a
        // later StoreMatchPosition will use.
        EXPECT_EQ(got, -1);
        EXPECT_EQ(key, c.key) << c.kind;
        EXPECT_EQ(line, c.line) << c.kind;
    }
}

TEST_F(MemoryKeyTest, StoredPositionsComeBack) {
    const CXlOper g5 = Caller(4, 6);
    // For each remembering kind and each direction, the first recall computes the key and line.
    // The value 10 * kind + vertical is then stored under them and must come back on the next
    // recall.
    for (int kind : {BookSheetCell, BookSheetRowCol, RowCol, NamedMemory}) {
        for (bool vertical : {true, false}) {
            std::wstring key;
            int line = -1;
            auto recall = [&] {
                return vertical ? RecallVerticalMatchPosition(kind, g5, 0, key, line, L"Prices")
                                : RecallHorizontalMatchPosition(kind, g5, 0, key, line, L"Prices");
            };
            recall();
            StoreMatchPosition(kind, vertical, key, line, 10 * kind + vertical);
            EXPECT_EQ(recall(), 10 * kind + vertical) << kind << vertical;
        }
    }
    // The row-number store holds what RowCol stored vertically under row 4. The column store holds
    // what it stored horizontally under column 6.
    EXPECT_EQ(LookupRowIDLong(4), 31);
    EXPECT_EQ(LookupColIDLong(6), 30);
    // BookSheetRowCol writes to the string store, under the row key R5 when vertical and the
    // column key C7 when horizontal.
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Sheet1!R5"), 21);
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Sheet1!C7"), 20);
}

// A one-cell formula in the sheet's last row answering three key rows: the
// cells below it do not exist, so those keys remember nothing, and nothing
// lands on the key of the cell that does exist.
TEST_F(MemoryKeyTest, CellsBeyondTheSheetHaveNoMemory) {
    // The caller is column G of the sheet's last row, so any offset of 1 or more points past the
    // sheet.
    const CXlOper last = Caller(xll::kMaxRows - 1, 6);
    for (int kind : {BookSheetCell, BookSheetRowCol, RowCol, NamedMemory}) {
        // memory binds the kind, caller, name and direction once. Recall(offset) finds the key for
        // that result cell, and Store writes to the key found by the latest Recall.
        MatchPositionMemory memory(kind, last, L"Prices", true);
        EXPECT_EQ(memory.Recall(0), -1);
        EXPECT_TRUE(memory.HasKey());
        memory.Store(7);
        EXPECT_EQ(memory.Recall(0), 7) << kind;
        // Recall(1) is for a row below the last, so it finds no key and HasKey turns false. The
        // following Store(99) therefore writes nothing, and Recall(0) still gives 7.
        EXPECT_EQ(memory.Recall(1), -1) << kind;
        EXPECT_FALSE(memory.HasKey());
        memory.Store(99);
        EXPECT_EQ(memory.Recall(0), 7) << kind;

        std::wstring key = L"old";
        int line = 5;
        // For a cell past the sheet the free function overwrites key with an empty text and line
        // with -1, replacing the old values "old" and 5. StoreMatchPosition with those values
        // writes nothing.
        EXPECT_EQ(RecallVerticalMatchPosition(kind, last, 2, key, line, L"Prices"), -1);
        EXPECT_EQ(key, L"");
        EXPECT_EQ(line, -1);
        StoreMatchPosition(kind, true, key, line, 99);  // writes nothing
        EXPECT_EQ(memory.Recall(0), 7) << kind;
    }
    // After all four kinds, the string store holds one entry each for BookSheetCell,
    // BookSheetRowCol and NamedMemory, and the row store one for RowCol. No write of 99 added an
    // entry.
    EXPECT_EQ(RowIDStringStore.size(), 3u);
    EXPECT_EQ(RowIDLongStore.size(), 1u);
}

}  // namespace

namespace {

class RememberedPositionTest : public AddinTest {};

TEST_F(RememberedPositionTest, ChecksTheValueAtThePosition) {
    auto& sheet = excel.AddSheet(L"Book1", L"Data");
    for (int i = 0; i < 4; ++i) {
        // Column A gets 10, 20, 30, 40 in rows 1..4, and row 1 gets the texts k1..k4 in C1:F1.
        sheet.Set(i, 0, Value::Number(10 * (i + 1)));  // A1:A4 10..40
        sheet.Set(0, 2 + i, Value::Text(standin::Utf16("k" + std::to_string(i + 1))));  // C1:F1 k1..k4
    }
    standin::Oper column = standin::Excel::RefTo(sheet, 0, 0, 3, 0), row = standin::Excel::RefTo(sheet, 0, 2, 0, 5);
    standin::Oper array = Oper::Array(4, 1, {Value::Number(10), Value::Number(20), Value::Number(30), Value::Number(40)});
    const CXlOper columnRef = CXlOper::FromArg12(column.get()), rowRef = CXlOper::FromArg12(row.get());
    const CXlOper columnArray = CXlOper::FromArg12(array.get());
    // Each case gives a table, a key, a 1-based position, the direction, an offset and the
    // expected answer. The cell checked is position plus offset: key 40 at position 2 with offset
    // 2 is row 4, giving 1. Position 0, a position beyond the table (9 of 4), the text "30"
    // against the number 30, and a position holding another value all give 0.
    const struct {
        // lookup is held by reference; it binds to columnRef, rowRef or columnArray, which outlive
        // the case table.
        const CXlOper& lookup;
        CXlOper key;
        int position;
        bool vertical;
        int offset;
        int want;
    } cases[] = {
        {columnRef, Num(30), 3, true, 0, 1},   {columnRef, Num(30), 2, true, 0, 0},
        {columnRef, Num(40), 2, true, 2, 1},   {columnRef, Num(10), 0, true, 0, 0},
        {columnRef, Text(L"30"), 3, true, 0, 0},  // same value, other type
        {rowRef, Text(L"k3"), 3, false, 0, 1},  {rowRef, Text(L"K3"), 3, false, 0, 1},  // letter case ignored, as MATCH ignores it
        {columnArray, Num(20), 2, true, 0, 1}, {columnArray, Num(20), 9, true, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckRememberedPosition(c.lookup, c.key, c.position, c.vertical, c.offset), c.want)
            << c.position << " " << c.offset;
    // Making xlCoerce fail stops cell values from being read through Excel, so the check cannot
    // see the cell at position 3.
    excel.FailFunction(xlCoerce);
    EXPECT_EQ(CheckRememberedPosition(columnRef, Num(30), 3, true, 0), 0) << "an unreadable cell compares unequal";
}

}  // namespace
