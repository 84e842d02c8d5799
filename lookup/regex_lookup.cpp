// Rgx.AVLOOKUP2, Rgx.AVLOOKUPS2, Rgx.AVLOOKUPNTH, Rgx.AMATCH2, Rgx.AMATCHES2,
// Rgx.AMATCHNTH and their case-sensitive "Rgx.Case." forms: the advanced
// lookup engine with regular expressions as keys. Each key row holds one
// pattern per lookup column; a table text must match its pattern as a whole.
// Only Rgx.AVLOOKUP2, Rgx.AMATCH2 and their Case. forms remember positions.
#include "addin/helpers.h"
#include "addin/orvandel.h"
#include "lookup/lookup_engine.h"
#include "lookup/options.h"
#include "lookup/regex_lookup.h"

namespace {

// ------------------------------------------------------------------ records

using xll::ArgKind;
using xll::ArgSpec;

// This is the help for Lookup_Table as a whole table. The MATCH forms using kColumnTableHelp
// describe it as columns instead.
constexpr const wchar_t* kTableHelp = L"The rectangular range/array of data to be used as the lookup table.";
constexpr const wchar_t* kColumnTableHelp = L"The column(s)/array of data to be used as the lookup table.";
// This is a macro rather than a constant so that literal concatenation can extend it, as
// kAvlookups2Args does with " Default 1".
#define ORV_LOOKUP_COLUMNS                                                                                         \
    L"Optional: The column(s) in Lookup-Table to find Lookup_Values in. Column number(s) or Column Label(s) from a " \
    L"constant, array of constants or range."
// The text starts with a space so that it can follow either prefix, kPositionHelp or
// kCasePositionHelp.
#define ORV_POSITION                                                                                                \
    L" Position to return from multiple matches. n = nth match, 0=first for ascending or not sorted, last for "   \
    L"descending: -1= always first, -2=always last, -3=all matches"

// Each record comes from a constexpr function so that the argument arrays below can share it.
// Table and LookupColumns take their help text as a parameter that defaults to the usual one.
constexpr ArgSpec RegExp() {
    return {L"RegExp", "Q", ArgKind::Value, 0, L"",
            L"The Regular Expression(s) to be matched against the Lookup_Column(s). A constant, an array of constants "
            L"or a range."};
}
// Lookup_Table is the only argument read as ArgKind::Reference; every other argument here is read
// as a value.
constexpr ArgSpec Table(const wchar_t* help = kTableHelp) {
    return {L"Lookup_Table", "U", ArgKind::Reference, 0, L"", help};
}
constexpr ArgSpec Answer() {
    return {L"Answer_Columns", "Q", ArgKind::Value, 0, L"",
            L"The column(s) in Lookup_Table to return the answers from. Column number(s) or Column Labels(s) as a "
            L"constant, array of constants or range."};
}
constexpr ArgSpec NotFound() {
    return {L"Not_Found", "Q", ArgKind::Value, 0, L"",
            L"Optional.The value to return when no match is found for the regular expression. Defaults to #N/A"};
}
constexpr ArgSpec LookupColumns(const wchar_t* help = ORV_LOOKUP_COLUMNS) {
    return {L"Lookup_Columns", "Q", ArgKind::Value, 0, L"", help};
}
// The default text is "2". The help maps 0 to no memory, which is why kNoMemory below is the
// number 0.
constexpr ArgSpec MemType() {
    return {L"MemType_Name", "Q", ArgKind::Value, 0, L"2",
            L"Optional. Default 2. Indicates the type of Memory to use. 0 = No Memory, 1=Book_Sheet_Cell, "
            L"2=Book_Sheet_Row/Col, 3=Row/Col, or if a string gives the name of the memory to use"};
}
// Position is read as an Int with default 0. The Nth implementations still pass it through
// ReadPositionOption before the lookup.
constexpr ArgSpec Position(const wchar_t* help) { return {L"Position", "Q", ArgKind::Int, 224, L"0", help}; }
// The two position helps differ only in the punctuation after "Optional". The plain Nth forms use
// the first and the Case. Nth forms the second.
constexpr const wchar_t* kPositionHelp = L"Optional default 0:" ORV_POSITION;
constexpr const wchar_t* kCasePositionHelp = L"Optional. Default 0:" ORV_POSITION;

// The order of each array is the parameter order of its _Impl in ORV_RGX_LOOKUPS. Its length is
// the count given to XLL_ENTRY12: 6, 4, 6, 5, 3 and 5.
constexpr ArgSpec kAvlookup2Args[] = {RegExp(), Table(), Answer(), NotFound(), LookupColumns(), MemType()};
// AVLOOKUPS2 takes neither Not_Found nor MemType_Name; its _Impl passes kOmitted and kNoMemory in
// their places.
constexpr ArgSpec kAvlookups2Args[] = {RegExp(), Table(), Answer(), LookupColumns(ORV_LOOKUP_COLUMNS L" Default 1")};
constexpr ArgSpec kAvlookupNthArgs[] = {RegExp(),   Table(),         Answer(),
                                        NotFound(), LookupColumns(), Position(kPositionHelp)};
// The Case. Nth and Case. AMATCH2 forms have arrays of their own. The Case. AVLOOKUP2, AVLOOKUPS2
// and AMATCHES2 forms reuse the plain forms' arrays.
constexpr ArgSpec kCaseAvlookupNthArgs[] = {RegExp(),   Table(),         Answer(),
                                            NotFound(), LookupColumns(), Position(kCasePositionHelp)};
// kAmatch2Args and kCaseAmatch2Args hold the same records. The MATCH forms have no Answer_Columns,
// so their _Impl passes kOmitted for it.
constexpr ArgSpec kAmatch2Args[] = {RegExp(), Table(kColumnTableHelp), NotFound(), LookupColumns(), MemType()};
constexpr ArgSpec kCaseAmatch2Args[] = {RegExp(), Table(kColumnTableHelp), NotFound(), LookupColumns(), MemType()};
// AMATCHES2 takes neither Not_Found nor a memory type, since it answers with every position found.
constexpr ArgSpec kAmatches2Args[] = {RegExp(), Table(), LookupColumns()};
constexpr ArgSpec kAmatchNthArgs[] = {RegExp(), Table(L"The column(s)/arrays of data to be used as the lookup table."),
                                      NotFound(), LookupColumns(), Position(kPositionHelp)};
constexpr ArgSpec kCaseAmatchNthArgs[] = {RegExp(), Table(kColumnTableHelp), NotFound(), LookupColumns(),
                                          Position(kCasePositionHelp)};

// The same flag set is given to all twelve functions, including those whose _Impl passes
// kNoMemory.
constexpr unsigned kFlags = xll::kThreadSafe | xll::kRemembers;

// Spec fills the fields that every record here shares. Only the sheet name, export name, help
// topic, help text and arguments differ.
constexpr xll::FunctionSpec Spec(const wchar_t* name, const char* export12, uint16_t topic, const wchar_t* help,
                                 std::span<const ArgSpec> args) {
    return {name, export12, nullptr, nullptr, 1, L"5", topic, kFlags, help, args};
}

// The help macros end mid-sentence so that each Spec call completes the sentence by literal
// concatenation.
#define ORV_RGX_SEARCHES                                                                                         \
    L"Searches for values that match the Regular Expressions in one or more columns of a table, and returns "
#define ORV_RGX_VLOOKUP L"Advanced VLOOKUP using Regular Expressions: " ORV_RGX_SEARCHES
#define ORV_RGX_MATCH L"Advanced MATCH using Regular Expressions: " ORV_RGX_SEARCHES
#define ORV_RGX_CASE_VLOOKUP L"Advanced Case-sensitive VLOOKUP using Regular Expressions: " ORV_RGX_SEARCHES
#define ORV_RGX_CASE_MATCH L"Advanced Case-sensitive MATCH using Regular Expressions: " ORV_RGX_SEARCHES
// ORV_OPTIONS and ORV_OPTIONS_COLON differ only in the colon; each record picks one of them.
#define ORV_OPTIONS L" Options for  what to return multiple columns and multiple rows."
#define ORV_OPTIONS_COLON L" Options for  what to return: multiple columns and multiple rows."
#define ORV_MULTIPLE L" Multiple lookup columns and rows allowed."

// The topic number is shared within each family: 1021 for the VLOOKUP forms, 1023 for the MATCH
// forms, 1029 for the Case. VLOOKUP forms and 1027 for the Case. MATCH forms.
constexpr xll::FunctionSpec kAvlookup2 =
    Spec(L"Rgx.AVLOOKUP2", "Rgx_AVLOOKUP2_12", 1021,
         ORV_RGX_VLOOKUP L"values from the first row found. Options for  what to return, multiple columns and "
                         L"multiple rows.",
         kAvlookup2Args);
constexpr xll::FunctionSpec kAvlookups2 = Spec(L"Rgx.AVLOOKUPS2", "Rgx_AVLOOKUPS2_12", 1021,
                                               ORV_RGX_VLOOKUP L"all the values found." ORV_OPTIONS, kAvlookups2Args);
constexpr xll::FunctionSpec kAvlookupNth =
    Spec(L"Rgx.AVLOOKUPNTH", "Rgx_AVLOOKUPNTH_12", 1021, ORV_RGX_VLOOKUP L"values from the Nth row found." ORV_OPTIONS,
         kAvlookupNthArgs);
constexpr xll::FunctionSpec kAmatch2 =
    Spec(L"Rgx.AMATCH2", "Rgx_AMATCH2_12", 1023,
         ORV_RGX_MATCH L"the relative position of the first row found." ORV_OPTIONS_COLON, kAmatch2Args);
constexpr xll::FunctionSpec kAmatches2 = Spec(L"Rgx.AMATCHES2", "Rgx_AMATCHES2_12", 1023,
                                              ORV_RGX_MATCH L"all relative row positions found." ORV_OPTIONS,
                                              kAmatches2Args);
constexpr xll::FunctionSpec kAmatchNth =
    Spec(L"Rgx.AMATCHNTH", "Rgx_AMATCHNTH_12", 1023,
         ORV_RGX_MATCH L"the relative position of theNth row found." ORV_OPTIONS_COLON, kAmatchNthArgs);
// The Case. records differ from the plain ones in name, export name, topic and help. Their
// case-sensitivity comes only from the cased argument of ORV_RGX_LOOKUPS.
constexpr xll::FunctionSpec kCaseAvlookup2 =
    Spec(L"Rgx.Case.AVLOOKUP2", "Rgx_Case_AVLOOKUP2_12", 1029,
         ORV_RGX_CASE_VLOOKUP L"values from the first row found." ORV_MULTIPLE, kAvlookup2Args);
constexpr xll::FunctionSpec kCaseAvlookups2 =
    Spec(L"Rgx.Case.AVLOOKUPS2", "Rgx_Case_AVLOOKUPS2_12", 1029,
         ORV_RGX_CASE_VLOOKUP L"ALL the values found." ORV_OPTIONS, kAvlookups2Args);
constexpr xll::FunctionSpec kCaseAvlookupNth =
    Spec(L"Rgx.Case.AVLOOKUPNTH", "Rgx_Case_AVLOOKUPNTH_12", 1029,
         ORV_RGX_CASE_VLOOKUP L"values from the Nth row found. Options to return multiple columns and multiple rows.",
         kCaseAvlookupNthArgs);
// This help is written out in full rather than built from ORV_RGX_CASE_MATCH, so editing that
// macro does not change it.
constexpr xll::FunctionSpec kCaseAmatch2 =
    Spec(L"Rgx.Case.AMATCH2", "Rgx_Case_AMATCH2_12", 1027,
         L"Advanced Case-Sensitive MATCH using Regular Expressions: " ORV_RGX_SEARCHES
         L"the relative position of the first row found." ORV_MULTIPLE,
         kCaseAmatch2Args);
constexpr xll::FunctionSpec kCaseAmatches2 =
    Spec(L"Rgx.Case.AMATCHES2", "Rgx_Case_AMATCHES2_12", 1027,
         ORV_RGX_CASE_MATCH L"all relative row positions found." ORV_MULTIPLE, kAmatches2Args);
constexpr xll::FunctionSpec kCaseAmatchNth =
    Spec(L"Rgx.Case.AMATCHNTH", "Rgx_Case_AMATCHNTH_12", 1027,
         L"Advanced Case-sensitive MATCH using Regular Expressions: Searches for values that match the Regular "
         L"Expressions in one or more columns of a table. Returns the relative position of the Nth row found." ORV_MULTIPLE,
         kCaseAmatchNthArgs);

// ------------------------------------------------------------------ adapters

const CXlOper kNoMemory(0.0);
// kOmitted is a missing argument, passed for the Not_Found or Answer_Columns a form does not take.
// kNoMemory is passed for the MemType_Name of forms that take none.
const CXlOper kOmitted = CXlOper::Missing();

// Every implementation goes through this adapter. positions is true for the MATCH forms and false
// for the VLOOKUP forms, and both flags reach RunRegexLookup as 1 or 0.
CXlOper* Lookup(CXlOper& result, const CXlOper& regExp, const CXlOper& table, const CXlOper& answerColumns,
                const CXlOper& notFound, const CXlOper& lookupColumns, const CXlOper& memTypeName, int position,
                bool positions, bool caseSensitive) {
    // RunRegexLookup writes its answer into result, including any error value. Nothing is returned
    // through the pointer.
    RunRegexLookup(result, regExp, table, answerColumns, notFound, lookupColumns, memTypeName, position,
                   positions ? 1 : 0, caseSensitive ? 1 : 0);
    // A 1 × 1 answer is turned into its single value, so one match fills a cell rather than a
    // one-element array.
    CollapseSingleCell(result);
    return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ implementations

#define ORV_RGX_LOOKUPS(Prefix, cased)                                                                              \
    CXlOper* Prefix##AVLOOKUP2_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,         \
                                       const CXlOper& Answer_Columns, const CXlOper& Not_Found,                   \
                                       const CXlOper& Lookup_Columns, const CXlOper& MemType_Name) {              \
        return Lookup(result, RegExp, Lookup_Table, Answer_Columns, Not_Found, Lookup_Columns, MemType_Name,       \
                      DefaultPosition, false, cased);                                                              \
    }                                                                                                              \
    CXlOper* Prefix##AVLOOKUPS2_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,        \
                                        const CXlOper& Answer_Columns, const CXlOper& Lookup_Columns) {           \
        return Lookup(result, RegExp, Lookup_Table, Answer_Columns, kOmitted, Lookup_Columns, kNoMemory,           \
                      AllMatches, false, cased);                                                                   \
    }                                                                                                              \
    CXlOper* Prefix##AVLOOKUPNTH_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,       \
                                         const CXlOper& Answer_Columns, const CXlOper& Not_Found,                 \
                                         const CXlOper& Lookup_Columns, const CXlOper& Position) {                \
        const int position = ReadPositionOption(Position);                                                         \
        return Lookup(result, RegExp, Lookup_Table, Answer_Columns, Not_Found, Lookup_Columns, kNoMemory,          \
                      position, false, cased);                                                                     \
    }                                                                                                              \
    CXlOper* Prefix##AMATCH2_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,           \
                                     const CXlOper& Not_Found, const CXlOper& Lookup_Columns,                     \
                                     const CXlOper& MemType_Name) {                                               \
        return Lookup(result, RegExp, Lookup_Table, kOmitted, Not_Found, Lookup_Columns, MemType_Name,             \
                      DefaultPosition, true, cased);                                                               \
    }                                                                                                              \
    CXlOper* Prefix##AMATCHES2_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,         \
                                       const CXlOper& Lookup_Columns) {                                           \
        return Lookup(result, RegExp, Lookup_Table, kOmitted, kOmitted, Lookup_Columns, kNoMemory, AllMatches,     \
                      true, cased);                                                                                \
    }                                                                                                              \
    CXlOper* Prefix##AMATCHNTH_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,         \
                                       const CXlOper& Not_Found, const CXlOper& Lookup_Columns,                   \
                                       const CXlOper& Position) {                                                 \
        const int position = ReadPositionOption(Position);                                                         \
        return Lookup(result, RegExp, Lookup_Table, kOmitted, Not_Found, Lookup_Columns, kNoMemory, position,      \
                      true, cased);                                                                                \
    }

// Each expansion defines the six _Impl functions, with Rgx_ and cased false or with Rgx_Case_ and
// cased true. Token pasting gives the names, such as Rgx_Case_AMATCH2_12_Impl, that the
// XLL_ENTRY12 lines refer to. The AVLOOKUP2 and AMATCH2 forms pass DefaultPosition and their
// memory argument. The AVLOOKUPS2 and AMATCHES2 forms pass AllMatches and kNoMemory. The Nth forms
// pass the position read from Position.
ORV_RGX_LOOKUPS(Rgx_, false)
ORV_RGX_LOOKUPS(Rgx_Case_, true)

XLL_REGISTER(kAvlookup2)
XLL_REGISTER(kAvlookups2)
XLL_REGISTER(kAvlookupNth)
XLL_REGISTER(kAmatch2)
XLL_REGISTER(kAmatches2)
XLL_REGISTER(kAmatchNth)
XLL_REGISTER(kCaseAvlookup2)
XLL_REGISTER(kCaseAvlookups2)
XLL_REGISTER(kCaseAvlookupNth)
XLL_REGISTER(kCaseAmatch2)
XLL_REGISTER(kCaseAmatches2)
XLL_REGISTER(kCaseAmatchNth)

XLL_ENTRY12(Rgx_AVLOOKUP2_12, kAvlookup2, Rgx_AVLOOKUP2_12_Impl, 6)
XLL_ENTRY12(Rgx_AVLOOKUPS2_12, kAvlookups2, Rgx_AVLOOKUPS2_12_Impl, 4)
XLL_ENTRY12(Rgx_AVLOOKUPNTH_12, kAvlookupNth, Rgx_AVLOOKUPNTH_12_Impl, 6)
XLL_ENTRY12(Rgx_AMATCH2_12, kAmatch2, Rgx_AMATCH2_12_Impl, 5)
XLL_ENTRY12(Rgx_AMATCHES2_12, kAmatches2, Rgx_AMATCHES2_12_Impl, 3)
XLL_ENTRY12(Rgx_AMATCHNTH_12, kAmatchNth, Rgx_AMATCHNTH_12_Impl, 5)
XLL_ENTRY12(Rgx_Case_AVLOOKUP2_12, kCaseAvlookup2, Rgx_Case_AVLOOKUP2_12_Impl, 6)
XLL_ENTRY12(Rgx_Case_AVLOOKUPS2_12, kCaseAvlookups2, Rgx_Case_AVLOOKUPS2_12_Impl, 4)
XLL_ENTRY12(Rgx_Case_AVLOOKUPNTH_12, kCaseAvlookupNth, Rgx_Case_AVLOOKUPNTH_12_Impl, 6)
XLL_ENTRY12(Rgx_Case_AMATCH2_12, kCaseAmatch2, Rgx_Case_AMATCH2_12_Impl, 5)
XLL_ENTRY12(Rgx_Case_AMATCHES2_12, kCaseAmatches2, Rgx_Case_AMATCHES2_12_Impl, 3)
XLL_ENTRY12(Rgx_Case_AMATCHNTH_12, kCaseAmatchNth, Rgx_Case_AMATCHNTH_12_Impl, 5)
