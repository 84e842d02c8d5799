// Notes of the function reference: what a function does that its help texts
// and its argument table leave unsaid (the rows it stops at, the cells it
// skips or repeats, the texts it answers with), shown below its arguments.
#include "tools/reference/reference.h"

namespace reference {

namespace {

struct NoteEntry {
    const wchar_t* functions;  // names separated by blanks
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
     L"stays empty; with several header rows, an empty header cell of an unpivoted column likewise takes the "
     L"attribute above it."},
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
};

}  // namespace

std::vector<std::wstring> FunctionNotes(const std::wstring& function) {
    std::vector<std::wstring> notes;
    for (const NoteEntry& n : kNotes)
        if (NamesFunction(n.functions, function)) notes.emplace_back(n.text);
    return notes;
}

std::vector<std::wstring> StaleNoteEntries() {
    std::vector<std::wstring> stale;
    for (const NoteEntry& n : kNotes)
        for (const std::wstring& name : UnregisteredNames(n.functions)) stale.push_back(L"no function " + name + L" (a note)");
    return stale;
}

}  // namespace reference
