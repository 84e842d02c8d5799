// Notes of the function reference: what a function does that its help texts
// and its argument table leave unsaid (the rows it stops at, the cells it
// skips or repeats, the texts it answers with), shown below its arguments.
#include "tools/reference/reference.h"

namespace reference {

namespace {

// Pairs a Markdown note with the functions it is shown under. One entry can serve several
// functions, so a text written once appears under each name in its list. One function can also be
// named by several entries: MOVAVG is named by three and UNPIVOT alone by four, and each such
// function shows all of its notes. The struct holds only two pointers to wide literals of static
// storage, which is why kNotes can be constexpr and why the pointers stay valid for the whole run.
struct NoteEntry {
    // Read by NamesFunction to decide whether a note belongs to a function, and by
    // UnregisteredNames to find names that no registered function has. A misspelt name therefore
    // never shows its note, and StaleNoteEntries reports it as "no function <name> (a note)". The
    // same list is repeated word for word across entries, as the six distinct-list functions are,
    // so each copy must be kept in step by hand when a function is added or renamed.
    const wchar_t* functions;  // names separated by blanks
    // Emitted unchanged, so backquotes around calls and error texts become Markdown code spans.
    // The example calls, the answers quoted after them and the sample files cited by path (such as
    // tests/data/prices.csv) are all part of the printed reference.
    const wchar_t* text;       // Markdown
};

// In the order they are shown.
constexpr NoteEntry kNotes[] = {
    {L"MATCHES MISSMATCHES",
     L"Each table is read from its top row down to the first row whose key cells (its cells in the columns matched "
     L"on) are all empty; that row and every row below it are left out, even rows that hold data. An empty text or "
     L"an error value is not an empty cell."},
    {L"FILTER.IFS FILTER.SORTED FILTER.MATCH ASUMIFS ACOUNTIFS",
     L"A criteria column given by a number beyond the columns of the data range "
     L"(`ACOUNTIFS(0, Data!A1:E11, 2, 9, \"<5\")`) makes the answer `#ERROR: Array index out of range`."},
    {L"Put_RowIDString",
     L"vCellIDString must have two columns, the keys and then their positions: one column or a single value makes "
     L"the answer `#ERROR: Array index out of range`, and nothing is stored."},
    {L"COUNTDISTINCTS COUNTDUPES LISTDISTINCTS LISTDISTINCTS.COUNT LISTDISTINCTS.SUM LISTDISTINCTS.AVG",
     L"theInputData given as a single value (a number, text, logical or error written as itself, not a cell "
     L"holding it) makes the answer `#ERROR: Bad XLOPER type`."},
    {L"LISTDISTINCTS.SUM LISTDISTINCTS.AVG",
     L"So does the column of values given as a single value; a single theInputData beside a taller column is "
     L"#VALUE!, as any two row counts that differ."},
    {L"UNPIVOT",
     L"An empty value cell (a blank cell, not one holding an empty text) gives no row. An empty cell of a kept "
     L"column takes the value of the same column in the answer's row above, except in the first data row, where it "
     L"stays empty; an empty header cell of an unpivoted column likewise takes the attribute above it, with one "
     L"header row or several."},
    {L"MOVAVG",
     L"Where N or StartExp does not fit the series, the answer is one text: "
     L"`#ERROR: Number of Items per average must be >1` when N is 1 or less (every method but 3, which does not use "
     L"N); `#ERROR: Number of Items per average must be < Number of Rows` (series down the columns) or "
     L"`#ERROR: Number of Items per average must be < Number of Columnns` (series along the rows) when N is not "
     L"smaller than the length of a series (methods 1, 2 and 4); "
     L"`#ERROR: StartExp must be <= Number of data points in the series` when StartExp is larger than it (methods 5 "
     L"and 6). A single row is one series along the row and a single column one down the column, whatever Down "
     L"says. An MA_Method other than 1 to 6 answers `#ERROR: Expected one of 1,2,3,4,5,6 for MA_Method`."},
    {L"IFERRORX",
     L"Value_if_error must be a single value wherever an error is replaced: left out, or given as an array (even "
     L"one of a single cell) or a range of several cells, it makes the answer "
     L"`#ERROR: Right-hand side of cell assignment must be a scalar value`. Where no error is replaced it is not "
     L"read."},
    // Where the add-in answers otherwise than the function's description, on
    // purpose: each with a call and the answer it gives.
    {L"MOVAVG",
     L"With MA_Method 6 and StartExp 0 or above 1, each start value divides its sum of K terms by K (K is N for "
     L"StartExp 0, else StartExp), where the function's description divides by K - 1: "
     L"`MOVAVG({1;2;3;4;5},3,6,,2)` answers 1.375, 1.8125, 2.71875, 3.765625, 4.8359375 (the description's formula "
     L"would start at 0.5)."},
    {L"MOVAVG",
     L"A start value of N values (StartExp 0 of methods 5 and 6, the back-cast of method 5) with N longer than the "
     L"series averages the values the series has: `MOVAVG({1;2;3;4;5},10,5,,0)` starts at 3 (the description "
     L"leaves that start value open)."},
    {L"COUNTDISTINCTS COUNTDUPES LISTDISTINCTS LISTDISTINCTS.COUNT LISTDISTINCTS.SUM LISTDISTINCTS.AVG",
     L"An error value is a key of its own kind, one per error, and a list shows it as itself; the function's "
     L"description makes every error and the text \"#ERROR\" one key, shown as the text \"#ERROR\": "
     L"`COUNTDISTINCTS({\"#error\";#N/A},0)` is 2 (described: 1) and `LISTDISTINCTS({1;#N/A},0)` shows 1 and #N/A "
     L"(described: 1 and the text \"#ERROR\"). "
     L"A sorted list puts errors after the logicals: `LISTDISTINCTS({#N/A;TRUE;\"a\";1},0,,,1)` shows 1, a, TRUE, "
     L"#N/A (described: the text \"#ERROR\" among the texts)."},
    {L"COUNTDISTINCTS COUNTDUPES LISTDISTINCTS LISTDISTINCTS.COUNT LISTDISTINCTS.SUM LISTDISTINCTS.AVG",
     L"Unless Case_Sense is TRUE, letter case is ignored in every script, one character to one, where the "
     L"description leaves accented Latin letters as they are: `COUNTDISTINCTS({\"é\";\"É\"})` is 1 (described: 2); "
     L"`COUNTDISTINCTS({\"straße\";\"STRASSE\"})` is 2."},
    {L"COUNTDISTINCTS COUNTDUPES LISTDISTINCTS LISTDISTINCTS.COUNT LISTDISTINCTS.SUM LISTDISTINCTS.AVG",
     L"A reference of more than 100,000 rows is read down to the last row holding a value in its columns, not "
     L"cut to the count of the sheet's used rows from its top: on a sheet `Below` holding its values in rows 4 to 11 "
     L"(`tests/data/below.csv`), `COUNTDISTINCTS(Below!A:A)` is 5 (cut to 8 rows, as described: 4)."},
    {L"LISTDISTINCTS.AVG",
     L"The average is that of the numbers of AvgColumn only, #DIV/0! for an item without one; the description "
     L"divides the sum by all the item's rows and shows 0 for a sum of 0: "
     L"`LISTDISTINCTS.AVG({\"k\";\"k\";\"k\";\"m\"},{2;\"x\";4;\"x\"})` gives k 3 and m #DIV/0! (described: k 2, "
     L"m 0)."},
    {L"FILTER.VISIBLE",
     L"Rows are examined until the calling range is full or theRange ends, so rows below the calling range's height "
     L"fill the room hidden rows leave; the description examines only as many rows as the calling range has. With "
     L"rows 3 to 5 of `tests/data/prices.csv` hidden, `FILTER.VISIBLE(Data!A1:B8)` from `Data!H1:I6` shows rows 1, "
     L"2, 6, 7, 8 and one row of #N/A (described: rows 1, 2, 6 and three rows of #N/A)."},
    {L"ASUMIFS",
     L"Summing one column, an error cell among the selected rows leaves out that cell only; the description drops "
     L"the whole block of adjacent selected rows whose sum is an error. With `D!A1:B6` holding K, V / 1, 10 / 1, #N/A / 1, 5 / 2, 100 / "
     L"1, 1: `ASUMIFS(0,D!A1:B6,\"V\",\"K\",1)` is 16 (described: 1)."},
    {L"MATCHES MISSMATCHES",
     L"Rows join on typed keys, not on the text the description builds: a number joins an equal number only, never "
     L"a text (5 does not join the text \"5.000000\"), a text never joins a number, an error never joins (and does "
     L"not end its table), and each empty cell keeps its place in the key (x and an empty cell do not join an empty "
     L"cell and x). `MATCHES({\"k\",\"v\";5,\"a\"},{\"k\",\"w\";\"5.000000\",\"b\"})` answers k, v, k, w / "
     L"5, a, #NULL!, #NULL! (described: k, v, k, w / 5, a, 5.000000, b)."},
    {L"REVERSE.TEXT",
     L"A character beyond U+FFFF (a surrogate pair) is reversed whole, and a Num_Chars that would split one leaves "
     L"it out: `REVERSE.TEXT(\"a😀b\")` is `b😀a`, where the description reverses UTF-16 units and so the pair's halves."},
    {L"PAD.TEXT",
     L"A cut never splits a surrogate pair: the pair is left out, so the text can be one unit shorter than Length: "
     L"`PAD.TEXT(,\"a😀b\",2)` is `b` (described: the pair's second half and b)."},
    {L"GROUPS",
     L"A regular-expression GroupType tests whole characters, and MaxChars, StartPos and EndPos never split a "
     L"surrogate pair (a cut leaves the pair out, a start or end inside one takes it whole): "
     L"`GROUPS(\"a😀😀b\",0,3,\"[^ab]\")` is `😀` (described: one smiley and half of the next)."},
    {L"SLICES SUMCOLS SUMROWS AVERAGECOLS AVERAGEROWS COUNTCOLS COUNTROWS TOTALS AGGREGATES HTOTALS UNPIVOT",
     L"A selector number outside the 32-bit range is out of bounds, not the 0 of a run: "
     L"`SLICES({10,20,30},,1E10)` is `#Error: Slices Cols outside bounds of Range_Array` (described: 10, 20, 30). "
     L"Every item of a selector of several rows is read once, the rest of a row included after a run took its end "
     L"from the next row: `SLICES({10,20,30,40,50},,{0,5;3,2})` is 10, 20, 30, 50, 20 (described: 10, 20, 30, 20)."},
    {L"VSORTB VSORTC Case.VSORTC VSORTB.INDEX VSORTC.INDEX Case.VSORTC.INDEX",
     L"A SortColumn beyond the column count, either way, answers #VALUE! (the description leaves it open): "
     L"`VSORTC({3,1;2,2},3)` is #VALUE!."},
    {L"HDR.VSTACK HDR.HSTACK",
     L"A one-cell array as a later table adds one row (HDR.HSTACK: column) of its value, as a single value does; the "
     L"description adds a row of fill values and leaves the choice open: `HDR.VSTACK(,{\"a\",\"b\";1,2},{7})` "
     L"answers a, b / 1, 2 / 7, 7."},
    {L"HDR.VSTACK HDR.HSTACK",
     L"Headers match with letter case ignored in every script, one character to one, where the description "
     L"upper-cases a to z only: `HDR.VSTACK(,{\"Größe\",\"n\"},{\"n\",\"GRÖßE\";1,2})` answers Größe, n / 2, 1 "
     L"(described: #N/A, 1); ß does not match SS."},
    {L"SPLICECELLS",
     L"A Rows or Cols given as a one-cell range or one-cell array is the number it holds (the description leaves it "
     L"open; as written it is #VALUE!): `SPLICECELLS({1,2,3;4,5,6;7,8,9},2,{1},\"x\")` puts x in row 2, column 1."},
    {L"SPLICEROWS SPLICECOLS",
     L"Removing past the end removes the rows (columns) there are (the description leaves it open): "
     L"`SPLICEROWS({1;2;3;4;5},3,5,9)` is 1, 2, 3, 9."},
    {L"UNPIVOT",
     L"With fewer Attrib_Names than header rows, the attribute columns beyond the names given are named Attribute "
     L"and their number (the description leaves them open): "
     L"`UNPIVOT({\"\",\"Q1\",\"Q2\";\"\",\"2020\",\"2021\";\"a\",1,2},{2,3},,\"Quarter\",,2)` heads its "
     L"columns Quarter, Attribute2, Value."},
    {L"UNPIVOT",
     L"Other_Columns in an order other than ascending orders the kept columns in the header as in the data rows; "
     L"the description heads them in ascending order over data in the list's order: "
     L"`UNPIVOT({\"A\",\"B\",\"X\";1,2,3},,{2,1})` answers B, A, Attribute, Value / 2, 1, X, 3 (described: A, B "
     L"over 2, 1)."},
    {L"AVLOOKUP2 AVLOOKUPS2 AVLOOKUPNTH AMATCH2 AMATCHES2 AMATCHNTH",
     L"Letter case is ignored in every script, one character to one, where the description lower-cases a to z "
     L"only: `AMATCH2(\"äpfel\",{\"Äpfel\";\"x\"})` is 1 (described: #N/A); straße does not find STRASSE."},
    {L"FILTER.IFS FILTER.SORTED FILTER.MATCH ASUMIFS ACOUNTIFS",
     L"Wildcard and regular-expression criteria ignore letter case in every script, one character to one, where "
     L"the description folds a to z only: with the names École, Σίσυφος, Äpfel, Größe under the header Name in "
     L"`A!A1:A5` (`tests/data/accents.csv`), `ACOUNTIFS(0,A!A1:B5,\"Name\",\"Name\",\"~äpf*\")` is 1 "
     L"(described: 0)."},
    {L"Rgx.AVLOOKUP2 Rgx.AVLOOKUPS2 Rgx.AVLOOKUPNTH Rgx.AMATCH2 Rgx.AMATCHES2 Rgx.AMATCHNTH",
     L"A pattern keeps its letter case when letter case is ignored (the description lower-cases it, turning `\\W` "
     L"into `\\w`): `Rgx.AMATCH2(\"a\\W+b\",{\"awb\";\"a b\"})` is 2 (described: 1)."},
    {L"MEMLOOKUP",
     L"A Result_Column beyond Lookup_Array answers #VALUE!, where the description reads the cell beside a range: "
     L"on `tests/data/prices.csv` as sheet Data, `MEMLOOKUP(\"cherry\",Data!A1:B11,3)` is #VALUE! (described: "
     L"6.4, from column C)."},
    {L"MEMLOOKUP MEMMATCH",
     L"With a Sort_Type other than 0, the key found is accepted when it equals Lookup_Value apart from letter case, "
     L"as Excel's MATCH finds it; the description accepts only a key of the same case: "
     L"`MEMMATCH(\"CHERRY\",Data!A1:A11,1)` on `tests/data/prices.csv` as sheet Data is 5 (described: #N/A)."},
    {L"SETMEM GETMEM",
     L"SetID ignores letter case, and the memory key keeps the calling range and SetID apart, where the description "
     L"compares SetID exactly and joins the calling cell's address and SetID without a separator: from `Calc!B3`, "
     L"`SETMEM(1,\"Total\")` then `GETMEM(\"total\")` is 1 (described: #N/A); after `SETMEM(2,\"1A\")` there, "
     L"`GETMEM(\"A\")` from `Calc!U3` is #N/A (described: 2, the key R3C21A of both)."},
    {L"GINICOEFF",
     L"A list whose values are all 0 answers #DIV/0!, where the description's formula divides 0 by 0 and leaves the "
     L"answer open: `GINICOEFF({0,0,0})` is #DIV/0!."},
    {L"PAD.TEXT",
     L"A Length above 32,767, the most a cell holds, answers #VALUE!, where the description builds the longer text: "
     L"`PAD.TEXT(\"x\",\"a\",40000)` is #VALUE!."},
    {L"Rgx.ISLIKE Rgx.FIND Rgx.LEN Rgx.MID Rgx.SUBSTITUTE",
     L"A whole number is matched as its digits whatever its size, where the description writes a whole number "
     L"outside the 32-bit range as 0: `Rgx.ISLIKE(3000000000,\"3\\d+\")` is TRUE (described: FALSE)."},
    {L"UNPIVOT",
     L"HasHeader greater than the rows of Range_Array answers #VALUE! (the description leaves the error open): "
     L"`UNPIVOT({\"A\",\"B\";1,2},{2},,,,3)` is #VALUE!."},
    {L"ACCUMULATE",
     L"A one-cell array as Factors serves every period, as a single value does (the description leaves open whether "
     L"it gives its element or 0): `ACCUMULATE({1;2},0,{0.1})` is 1, 3.1."},
    {L"CORKSCREW",
     L"A left-out argument adds nothing to the closing row; the description adds the row before it to the closing "
     L"row again: `CORKSCREW(100,,{5,6})` answers 100, 105 / 5, 6 / 105, 111, as `CORKSCREW(100,{5,6})` does "
     L"(described: 100, 205 / 5, 6 / 205, 416)."},
    {L"Rgx.SUBSTITUTE",
     L"An empty cell as Text answers the empty text, not an empty value that Excel would show as 0 (the description "
     L"leaves it open): `Rgx.SUBSTITUTE(Calc!Z9,\"a\",\"b\")` from a sheet Calc whose Z9 is empty is the empty "
     L"text."},
};

}  // namespace

// Returns the texts of every entry whose function list names function, in kNotes order, which is
// the order they are shown in. The whole table is scanned on each call because one function's
// entries are not adjacent: MOVAVG's first note is separated from its other two by the IFERRORX
// entry. A function that no entry names yields an empty vector. Nothing here removes duplicates,
// so two entries with the same text and function would both be shown.
std::vector<std::wstring> FunctionNotes(const std::wstring& function) {
    // Each text is copied from its literal into a std::wstring, so the caller owns the result and
    // may change it without touching kNotes.
    std::vector<std::wstring> notes;
    for (const NoteEntry& n : kNotes)
        if (NamesFunction(n.functions, function)) notes.emplace_back(n.text);
    return notes;
}

// Reports every name in every note's function list that UnregisteredNames returns, each as a
// readable message, so a note listing a function that is not among the registered ones can be
// caught; an empty result means every list checked out. The check runs per entry, not per name, so
// a name that fails in several entries is reported once for each.
std::vector<std::wstring> StaleNoteEntries() {
    std::vector<std::wstring> stale;
    // The nested loop gives one message per failing name per entry, in kNotes order. A bad name in
    // the list shared by the four entries that name COUNTDISTINCTS would be reported four times,
    // and two bad names in one entry give two messages.
    for (const NoteEntry& n : kNotes)
        for (const std::wstring& name : UnregisteredNames(n.functions)) stale.push_back(L"no function " + name + L" (a note)");
    return stale;
}

}  // namespace reference
