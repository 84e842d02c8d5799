// What an omitted argument means, for the function reference. The Function
// Arguments descriptor's default field holds the default as written in source
// form, and is right for most options read by the typed readers; the table
// below gives the meaning where the field is empty or says something else
// (an argument the function reads itself, a default the descriptor gets
// wrong). An argument with neither is required.
#include <cwctype>
#include <iterator>
#include <string_view>

#include "toolkit/records.h"
#include "tools/reference/reference.h"

namespace reference {

namespace {

// A hand-written account of an omitted argument that takes precedence over the descriptor's
// default. FindEntry returns the first entry whose function list and argument pattern both match,
// so a specific entry must come before a broader one for the same argument: HDR.VSTACK's Arg1
// entry precedes the stacking group's Arg# entry, which would otherwise match Arg1 too.
struct OmittedEntry {
    const wchar_t* functions;  // names separated by blanks
    // A pattern such as "Col#" also matches Col1, so Col1 needs its own earlier entry when it
    // differs, as the criteria-query entries give it.
    const wchar_t* argument;   // a name; a final '#' stands for any number
    // Null means no value is shown. Paired with the exact meaning "required", a null value makes
    // the argument required. Paired with the exact meaning "skipped", it makes OmittedArgument
    // flag the argument as skipped.
    const wchar_t* value;      // the value it takes, as written in a formula, or null
    // Null is read as the empty text. The exact texts "required" and "skipped" are compared by
    // OmittedArgument, so rewording either changes how the argument is classed, not only what is
    // printed.
    const wchar_t* meaning;    // what that means, or what happens instead
};

// Shared by both the Col# and Crit# entries of the criteria queries, so the two arguments of a
// pair always print the same account.
constexpr const wchar_t* kPairLeftOut =
    L"unused when left out with every later pair: the pairs used are the first n, n the number of Crit given; "
    L"Col and Crit given unequally often (half a pair left out) is #VALUE!; a Col left out among the first n is "
    L"\"#Criteria Column Name not Found\", a Crit left out there matches no row";

// Function groups spliced into entries by literal concatenation. Each group ends with a blank so
// that a name appended after it, as in ORV_STACKING followed by SPLICEROWS, stays a separate name;
// dropping that blank would fuse two names into one that matches nothing. All five groups are
// undefined right after the table.
#define ORV_LOOKUPS                                                                                            \
    L"AVLOOKUP2 AVLOOKUPS2 AVLOOKUPNTH AMATCH2 AMATCHES2 AMATCHNTH Case.AVLOOKUP2 Case.AVLOOKUPS2 Case.AVLOOKUPNTH " \
    L"Case.AMATCH2 Case.AMATCHES2 Case.AMATCHNTH "
#define ORV_QUERIES L"FILTER.IFS FILTER.SORTED FILTER.MATCH ASUMIFS ACOUNTIFS "
#define ORV_STACKING L"VSTACK VSTACKF HSTACK HSTACKF ROW.ARRAY COL.ARRAY HDR.VSTACK HDR.HSTACK "
#define ORV_LOGIC L"ALL ANY NONE AND.CELLS AND.COLS AND.ROWS OR.CELLS OR.COLS OR.ROWS "
#define ORV_EXCLUDING L"SUMCOLS SUMROWS AVERAGECOLS AVERAGEROWS COUNTCOLS COUNTROWS TOTALS AGGREGATES HTOTALS "

// The first entry that names the function and the argument applies.
constexpr OmittedEntry kOmitted[] = {
    // lookups
    {ORV_LOOKUPS, L"Sorted", L"FALSE", L"unsorted"},
    {ORV_LOOKUPS, L"Exact_Match", L"TRUE", L"exact match, #N/A when not found"},
    {ORV_LOOKUPS, L"Lookup_Columns", nullptr, L"the first columns, one per column of Lookup_Values"},
    {L"Rgx.AVLOOKUP2 Rgx.AVLOOKUPS2 Rgx.AVLOOKUPNTH Rgx.AMATCH2 Rgx.AMATCHES2 Rgx.AMATCHNTH Rgx.Case.AVLOOKUP2 "
     L"Rgx.Case.AVLOOKUPS2 Rgx.Case.AVLOOKUPNTH Rgx.Case.AMATCH2 Rgx.Case.AMATCHES2 Rgx.Case.AMATCHNTH",
     L"Lookup_Columns", nullptr, L"the first columns, one per column of RegExp"},
    {L"Rgx.AVLOOKUP2 Rgx.AVLOOKUPNTH Rgx.AMATCH2 Rgx.AMATCHNTH Rgx.Case.AVLOOKUP2 Rgx.Case.AVLOOKUPNTH "
     L"Rgx.Case.AMATCH2 Rgx.Case.AMATCHNTH",
     L"Not_Found", L"#N/A", nullptr},
    {L"MATCHES MISSMATCHES", L"Match_Cols", L"-1", L"match on the column headers"},
    {L"MATCHES", L"Skip_LeftCols", nullptr, L"no column left out"},
    {L"MATCHES", L"Skip_RightCols", nullptr, L"no column left out"},
    {L"MATCHES MISSMATCHES", L"No_Match", L"#NULL!", nullptr},
    {L"Rgx.SUBSTITUTE", L"New_Text", L"\"\"", L"the matches are removed"},
    {L"SETMEM GETMEM", L"SetID", L"\"A\"", nullptr},
    {L"SETMEM", L"theValue", nullptr, L"an empty value is stored"},
    {L"Put_RowIDString", L"vCellIDString", nullptr, L"nothing is stored"},
    {L"Erase_RowIDString", L"vCellIDString", nullptr, L"nothing is erased"},
    // criteria queries
    {ORV_QUERIES, L"Col1", nullptr, L"required"},
    {ORV_QUERIES, L"Crit1", nullptr, L"required"},
    {ORV_QUERIES, L"Col#", nullptr, kPairLeftOut},
    {ORV_QUERIES, L"Crit#", nullptr, kPairLeftOut},
    // arrays
    {ORV_STACKING L"SPLICEROWS SPLICECOLS", L"Fill", L"#N/A", nullptr},
    {ORV_STACKING L"FILTER.VISIBLE", L"Pad", L"#N/A", nullptr},
    {L"HDR.VSTACK HDR.HSTACK", L"Arg1", nullptr,
     L"#VALUE! when Fill is no table of more than one cell (Arg1 is then the header table); else skipped"},
    {ORV_STACKING, L"Arg#", nullptr, L"skipped"},
    {ORV_LOGIC, L"Arg1", nullptr, L"required"},
    {ORV_LOGIC, L"Arg#", nullptr, L"skipped"},
    {L"IFERRORX", L"Value_if_error", nullptr,
     L"required when an error is met: left out, the answer is then "
     L"\"#ERROR: Right-hand side of cell assignment must be a scalar value\""},
    {ORV_EXCLUDING, L"Exclude_Cols", nullptr, L"no column excluded"},
    {ORV_EXCLUDING, L"Exclude_Rows", nullptr, L"no row excluded"},
    {L"ACCUMULATE", L"Range_Array", nullptr, L"no values added"},
    {L"ACCUMULATE", L"Factors", nullptr, L"no factors"},
    {L"CORKSCREW", L"Op_Flow#", nullptr, L"skipped; the next flow is added (\"+\")"},
    {L"DIFF", L"StartValue", nullptr, L"none: the series starts with its own first value"},
    {L"DIFF", L"Align", L"0", L"aligned with Range_Array, padded with 0"},
    {L"DIFF", L"Down", nullptr, L"down the columns when Range_Array has at least as many rows as columns"},
    {L"MOVAVG", L"Range_Array", nullptr, L"required"},
    {L"GINICOEFF", L"InputValues", nullptr, L"required"},
    {L"SLICES", L"SliceRows", L"0", L"all rows"},
    {L"SLICES", L"SliceColumns", L"0", L"all columns"},
    {L"SPLICECELLS", L"Splice", nullptr, L"required"},
    {L"SPLICECELLS", L"Splice#", nullptr, L"the triple is skipped"},
    {L"SPLICECELLS", L"Rows", L"-1", L"the last row"},
    {L"SPLICECELLS", L"Rows#", L"-1", L"the last row"},
    {L"SPLICECELLS", L"Cols", L"-1", L"the last column"},
    {L"SPLICECELLS", L"Cols#", L"-1", L"the last column"},
    {L"SPLICEROWS SPLICECOLS", L"Splice", nullptr, L"nothing inserted"},
    {L"UNPIVOT", L"UnPiv_Columns", nullptr, L"the columns not in Other_Columns (one of the two is required)"},
    {L"UNPIVOT", L"Other_Columns", nullptr, L"the columns not in UnPiv_Columns (one of the two is required)"},
    {L"UNPIVOT", L"Attrib_Names", L"\"Attribute\"", nullptr},
    {L"UNPIVOT", L"Value_Name", L"\"Value\"", nullptr},
    {L"VECTOR", L"Fill", L"\"\"", nullptr},
    // text
    {L"PAD.TEXT", L"Pad", L"\" \"", L"a space"},
    {L"GROUPS", L"Text", L"\"\"", L"Excel passes an empty text; the answer is the empty text"},
    {L"SPLIT.TEXT", L"Delimiters", L"\" \"", L"a space"},
    {L"CONCAT.RANGE", L"Divider", L"\"\"", L"no divider"},
    {L"CONCAT.RANGE", L"NumberFormat", nullptr, L"numbers written with six decimals (1.000000)"},
    {L"CONCAT.RANGE", L"BlankSkipReplace", L"FALSE", L"empty cells are not skipped"},
    {L"CONCAT.RANGE", L"LineStart", nullptr,
     L"nothing before the first item; given, even as \"\", its text and a divider come first"},
    {L"CONCAT.RANGE", L"LineEnd", nullptr,
     L"nothing after the last item; given, even as \"\", a divider and its text come last"},
    {L"COMPARE.LISTS", L"Output", L"1", L"TRUE/FALSE for each item"},
};

#undef ORV_LOOKUPS
#undef ORV_QUERIES
#undef ORV_STACKING
#undef ORV_LOGIC
#undef ORV_EXCLUDING

// A descriptor default ("true", "0.0", "-9E+37") as a formula writes it.
std::wstring FormulaValue(const std::wstring& source) {
    // Only the exact lower-case source spellings are mapped; "True" would pass through unchanged.
    if (source == L"true") return L"TRUE";
    if (source == L"false") return L"FALSE";
    // A trailing ".0" is cut only when something precedes it: "0.0" (size 3) becomes "0", ".0"
    // itself (size 2) is returned as it is, and "1.50" or "-9E+37" do not end in ".0" and stay
    // unchanged.
    if (source.size() > 2 && source.compare(source.size() - 2, 2, L".0") == 0) return source.substr(0, source.size() - 2);
    return source;
}

// The entry for an argument, or null.
const OmittedEntry* FindEntry(const std::wstring& function, const std::wstring& argument) {
    // A linear scan in table order where the first match wins, so the order of kOmitted encodes
    // precedence between overlapping entries.
    for (const OmittedEntry& e : kOmitted)
        if (NamesFunction(e.functions, function) && NamesArgument(e.argument, argument)) return &e;
    return nullptr;
}

}  // namespace

// Without a final '#' the pattern must equal the argument exactly, and an empty pattern equals
// only an empty argument. With a '#', the argument must be the prefix followed by at least one
// character, all of them digits by iswdigit: "Col#" accepts Col2 and Col12 but rejects Col, whose
// size equals the prefix, and ColA.
bool NamesArgument(std::wstring_view pattern, std::wstring_view argument) {
    if (pattern.empty() || pattern.back() != L'#') return pattern == argument;
    pattern.remove_suffix(1);
    if (argument.size() <= pattern.size() || argument.substr(0, pattern.size()) != pattern) return false;
    for (wchar_t c : argument.substr(pattern.size()))
        if (!std::iswdigit(c)) return false;
    return true;
}

// Builds the account of an omitted argument. A table entry overrides the descriptor entirely; only
// when there is no entry is the descriptor default used, rewritten by FormulaValue, and an empty
// default then means the argument is required.
Omitted OmittedArgument(const std::wstring& function, const std::wstring& argument,
                        const std::wstring& descriptorDefault) {
    if (const OmittedEntry* e = FindEntry(function, argument)) {
        const std::wstring_view meaning = e->meaning ? e->meaning : L"";
        // An entry with no value and the meaning "required" gives the same shape as the
        // empty-default case below: no value, no meaning, and the third member true.
        if (!e->value && meaning == L"required") return {L"", L"", true, false};
        // The skipped flag needs a null value and the meaning exactly "skipped". CORKSCREW's
        // Op_Flow# entry, whose meaning is "skipped; the next flow is added", is therefore printed
        // as a meaning and not flagged.
        return {e->value ? e->value : L"", std::wstring(meaning), false, !e->value && meaning == L"skipped"};
    }
    if (descriptorDefault.empty()) return {L"", L"", true};
    return {FormulaValue(descriptorDefault), L"", false, false};
}

// An entry counts as used when some registered function's descriptor has an argument for which
// FindEntry returns that entry. Because only the first match counts, an entry wholly shadowed by
// an earlier one is also reported as having no argument. Records with MacroType 2 are passed over,
// so their arguments mark no entry.
std::vector<std::wstring> StaleOmittedEntries() {
    // One flag per entry by position; e - kOmitted gives that position because FindEntry returns a
    // pointer into kOmitted itself.
    std::vector<bool> used(std::size(kOmitted));
    for (const xll::FunctionRecord* r = xll::FunctionRecordList; r; r = r->Next) {
        if (r->MacroType == 2) continue;
        for (const DescribedArgument& a : DescriptorArguments(r->WizardDescriptor))
            if (const OmittedEntry* e = FindEntry(r->FunctionName, a.name)) used[e - kOmitted] = true;
    }
    std::vector<std::wstring> stale;
    // One entry can yield both kinds of message: one if it is unused, and one per unregistered
    // name in its list. Names from a shared group repeat across entries, so a bad name in
    // ORV_LOOKUPS would be reported once for each of the three entries that use that group.
    for (size_t i = 0; i < used.size(); ++i) {
        if (!used[i]) stale.push_back(std::wstring(L"no argument for ") + kOmitted[i].functions + L" / " + kOmitted[i].argument);
        for (const std::wstring& name : UnregisteredNames(kOmitted[i].functions))
            stale.push_back(L"no function " + name + L" (for " + kOmitted[i].argument + L")");
    }
    return stale;
}

}  // namespace reference
