// AVLOOKUP2, AVLOOKUPS2, AVLOOKUPNTH, AMATCH2, AMATCHES2, AMATCHNTH and their
// case-sensitive "Case." forms: thin adapters over the advanced lookup
// engine. The first of each three finds one row per key, the second all rows,
// the third the Nth; the VLOOKUP forms answer cells of answer columns, the
// MATCH forms relative positions. Only AVLOOKUP2, AMATCH2 and their Case.
// forms remember where they found their keys.
#include "addin/helpers.h"
#include "addin/orvandel.h"
#include "lookup/advanced_lookup.h"
#include "lookup/lookup_engine.h"
#include "lookup/options.h"

namespace {

// ------------------------------------------------------------------ records

using xll::ArgKind;
using xll::ArgSpec;

// Help texts shared by the argument builders below; the near-duplicate variants exist because the
// registered help wording differs slightly between functions.
constexpr const wchar_t* kValuesHelp =
    L"The Value(s) to be found in the Lookup_Column(s). A constant, an array of constants or a range.";
constexpr const wchar_t* kTableHelp = L"The rectangular range/array of data to be used as the lookup table.";
constexpr const wchar_t* kTableRangeHelp =
    L"The rectangular range of data to be used as the lookup table: must be a Range.";
constexpr const wchar_t* kAnswerHelp =
    L"The column(s) in Lookup_Table to return the answers from. Column number(s) or Column Labels(s) as a "
    L"constant, array of constants or range.";
constexpr const wchar_t* kLookupColumnsHelp =
    L"Optional: The column(s) in Lookup-Table to find Lookup_Values in. Column number(s) or Column Label(s) from a "
    L"constant, array of constants or range.";
constexpr const wchar_t* kMemTypeHelp =
    L"Optional. Default 2. Indicates the type of Memory to use. 0 = No Memory, 1=Book_Sheet_Cell, "
    L"2=Book_Sheet_Row/Col, 3=Row/Col, or if a string gives the name of the memory to use";

// Adjacent wide string literals are joined at compile time, so each kSorted help text below is
// this sentence with a different prefix or suffix glued on.
#define ORV_SORT_METHOD \
    L"The sort method used for the lookup Column(s): (True,'Asc','Yes',1 = Ascending: 'Des',-1 = Descending: False, 'No',0=Unsorted)"
constexpr const wchar_t* kSortedDashHelp = L"Optional - default False." ORV_SORT_METHOD;
constexpr const wchar_t* kSortedHelp = L"Optional. Default False." ORV_SORT_METHOD;
constexpr const wchar_t* kSortedSpacedHelp = L"Optional. Default False. " ORV_SORT_METHOD;
constexpr const wchar_t* kSortedAmatch2Help = L"Optional." ORV_SORT_METHOD L" Default False";
constexpr const wchar_t* kSortedAmatches2Help = L"Optional. " ORV_SORT_METHOD L". Default False";
constexpr const wchar_t* kSortedAmatchNthHelp = L"Optional. " ORV_SORT_METHOD L" Default is False";

// Exact_Match help uses the same joining scheme, but kExactOrHelp spells its sentence out in full
// instead of using the macro.
#define ORV_EXACT L"Optional. True/False or a value to return when no match is found."
constexpr const wchar_t* kExactHelp = ORV_EXACT L" Defaults to True (#N/A)";
constexpr const wchar_t* kExactOrHelp =
    L"Optional. True or False or a value to return when no match is found. Defaults to True (#N/A)";
constexpr const wchar_t* kExactAmatch2Help = ORV_EXACT L" Defaults to True. ";
constexpr const wchar_t* kExactAmatches2Help = ORV_EXACT L" Defaults to True.";
constexpr const wchar_t* kExactCaseAvlookup2Help = ORV_EXACT L" Defaults to True (#N/A if no match found)";
constexpr const wchar_t* kExactCaseAvlookups2Help = ORV_EXACT L"Default True (#N/A if no match)";
constexpr const wchar_t* kExactCaseAvlookupNthHelp = ORV_EXACT L" Defaults to True (#N/A for no match)";

// kPositionHelp and kPositionOptionalHelp join this text to a prefix, while
// kPositionCaseAvlookupNthHelp repeats the same sentence written out in full.
#define ORV_POSITION                                                                                              \
    L" Position to return from multiple matches. n = nth match, 0=first for ascending or not sorted, last for " \
    L"descending: -1= always first, -2=always last, -3=all matches"
constexpr const wchar_t* kPositionHelp = L"Default 0:" ORV_POSITION;
constexpr const wchar_t* kPositionOptionalHelp = L"Optional default 0:" ORV_POSITION;
constexpr const wchar_t* kPositionCaseAvlookupNthHelp =
    L"Optional default 0: Position to return from multiple matches. n= nth match, 0=first for ascending or not "
    L"sorted, last for descending: -1= always first, -2=always last, -3=all matches";

// Each builder fixes the argument's name, type letter and kind, so these stay identical across all
// twelve functions; only the help text varies, and Table can take a different one.
constexpr ArgSpec Values() { return {L"Lookup_Values", "Q", ArgKind::Value, 0, L"", kValuesHelp}; }
constexpr ArgSpec Table(const wchar_t* help = kTableHelp) {
    return {L"Lookup_Table", "U", ArgKind::Reference, 0, L"", help};
}
constexpr ArgSpec Answer() { return {L"Answer_Columns", "Q", ArgKind::Value, 0, L"", kAnswerHelp}; }
// Sorted is registered with a default text of "1", MemType_Name with "2" and Position with "0".
constexpr ArgSpec Sorted(const wchar_t* help) { return {L"Sorted", "Q", ArgKind::Value, 0, L"1", help}; }
constexpr ArgSpec Exact(const wchar_t* help) { return {L"Exact_Match", "Q", ArgKind::Value, 0, L"", help}; }
constexpr ArgSpec LookupColumns() { return {L"Lookup_Columns", "Q", ArgKind::Value, 0, L"", kLookupColumnsHelp}; }
constexpr ArgSpec MemType() { return {L"MemType_Name", "Q", ArgKind::Value, 0, L"2", kMemTypeHelp}; }
// Position is the only argument of integer kind; the NTH adapters still pass it through
// ReadPositionOption before use.
constexpr ArgSpec Position(const wchar_t* help) { return {L"Position", "Q", ArgKind::Int, 224, L"0", help}; }

// Each array's order must match the parameters of the Impl that its macro generates, and its
// length must match the count in its XLL_ENTRY12 line: seven here for AVLOOKUP2.
constexpr ArgSpec kAvlookup2Args[] = {Values(), Table(), Answer(), Sorted(kSortedDashHelp),
                                      Exact(kExactHelp), LookupColumns(), MemType()};
// The ALL forms drop MemType_Name; the NTH forms put Position in its place; the MATCH forms also
// drop Answer_Columns.
constexpr ArgSpec kAvlookups2Args[] = {Values(), Table(), Answer(), Sorted(kSortedHelp), Exact(kExactOrHelp),
                                       LookupColumns()};
constexpr ArgSpec kAvlookupNthArgs[] = {Values(), Table(), Answer(), Sorted(kSortedHelp),
                                        Exact(kExactHelp), LookupColumns(), Position(kPositionHelp)};
constexpr ArgSpec kAmatch2Args[] = {Values(), Table(), Sorted(kSortedAmatch2Help), Exact(kExactAmatch2Help),
                                    LookupColumns(), MemType()};
constexpr ArgSpec kAmatches2Args[] = {Values(), Table(), Sorted(kSortedAmatches2Help), Exact(kExactAmatches2Help),
                                      LookupColumns()};
constexpr ArgSpec kAmatchNthArgs[] = {Values(), Table(), Sorted(kSortedAmatchNthHelp), Exact(kExactHelp),
                                      LookupColumns(), Position(kPositionOptionalHelp)};
constexpr ArgSpec kCaseAvlookup2Args[] = {Values(), Table(), Answer(), Sorted(kSortedSpacedHelp),
                                          Exact(kExactCaseAvlookup2Help), LookupColumns(), MemType()};
constexpr ArgSpec kCaseAvlookups2Args[] = {Values(), Table(), Answer(), Sorted(kSortedHelp),
                                           Exact(kExactCaseAvlookups2Help), LookupColumns()};
constexpr ArgSpec kCaseAvlookupNthArgs[] = {Values(),
                                            Table(),
                                            Answer(),
                                            Sorted(kSortedSpacedHelp),
                                            Exact(kExactCaseAvlookupNthHelp),
                                            LookupColumns(),
                                            Position(kPositionCaseAvlookupNthHelp)};
constexpr ArgSpec kCaseAmatch2Args[] = {Values(), Table(), Sorted(kSortedHelp), Exact(kExactHelp), LookupColumns(),
                                        MemType()};
constexpr ArgSpec kCaseAmatches2Args[] = {Values(), Table(), Sorted(kSortedHelp), Exact(kExactHelp),
                                          LookupColumns()};
// Only Case.AMATCHNTH uses the Table help that demands a Range.
constexpr ArgSpec kCaseAmatchNthArgs[] = {Values(),          Table(kTableRangeHelp), Sorted(kSortedHelp),
                                          Exact(kExactHelp), LookupColumns(),        Position(kPositionOptionalHelp)};

// ORV_OPTIONS and ORV_SEARCHES are glued into every function's help below, except Case.AMATCHES2,
// which writes out its own options sentence.
#define ORV_OPTIONS L" Options for : exact/approximate match, sort order, nomatch return value, multiple columns and multiple rows."
#define ORV_SEARCHES L"Searches for values in one or more columns of a table, and returns "

// All twelve functions are registered thread-safe and with kRemembers.
constexpr unsigned kFlags = xll::kThreadSafe | xll::kRemembers;

// Only the name, exported symbol, help topic, help text and argument list vary; topic 1033 groups
// the VLOOKUP forms, 1039 the MATCH forms, and 1036 and 1042 their Case. counterparts.
constexpr xll::FunctionSpec Spec(const wchar_t* name, const char* export12, uint16_t topic, const wchar_t* help,
                                 std::span<const ArgSpec> args) {
    return {name, export12, nullptr, nullptr, 1, L"5", topic, kFlags, help, args};
}

constexpr xll::FunctionSpec kAvlookup2 = Spec(
    L"AVLOOKUP2", "AVLOOKUP2_12", 1033,
    L"Advanced VLOOKUP: " ORV_SEARCHES L"values from the first row found." ORV_OPTIONS, kAvlookup2Args);
constexpr xll::FunctionSpec kAvlookups2 = Spec(
    L"AVLOOKUPS2", "AVLOOKUPS2_12", 1033,
    L"Advanced VLOOKUP: " ORV_SEARCHES L"ALL the values from the rows found." ORV_OPTIONS, kAvlookups2Args);
constexpr xll::FunctionSpec kAvlookupNth = Spec(
    L"AVLOOKUPNTH", "AVLOOKUPNTH_12", 1033,
    L"Advanced VLOOKUP: " ORV_SEARCHES L"values from the Nth row found." ORV_OPTIONS, kAvlookupNthArgs);
constexpr xll::FunctionSpec kAmatch2 = Spec(
    L"AMATCH2", "AMATCH2_12", 1039,
    L"Advanced MATCH: " ORV_SEARCHES L"the relative position of the first row found." ORV_OPTIONS, kAmatch2Args);
constexpr xll::FunctionSpec kAmatches2 = Spec(
    L"AMATCHES2", "AMATCHES2_12", 1039,
    L"Advanced MATCH: " ORV_SEARCHES L"the relative positions of ALL the rows found." ORV_OPTIONS, kAmatches2Args);
constexpr xll::FunctionSpec kAmatchNth = Spec(
    L"AMATCHNTH", "AMATCHNTH_12", 1039,
    L"Advanced MATCH: " ORV_SEARCHES L"the relative position of the Nth row found." ORV_OPTIONS, kAmatchNthArgs);
constexpr xll::FunctionSpec kCaseAvlookup2 = Spec(
    L"Case.AVLOOKUP2", "Case_AVLOOKUP2_12", 1036,
    L"Advanced Case-sensitive VLOOKUP: " ORV_SEARCHES L"values from the first row found." ORV_OPTIONS,
    kCaseAvlookup2Args);
constexpr xll::FunctionSpec kCaseAvlookups2 = Spec(
    L"Case.AVLOOKUPS2", "Case_AVLOOKUPS2_12", 1036,
    L"Advanced Case-sensitive VLOOKUP: " ORV_SEARCHES L"ALL the values from the rows found." ORV_OPTIONS,
    kCaseAvlookups2Args);
constexpr xll::FunctionSpec kCaseAvlookupNth = Spec(
    L"Case.AVLOOKUPNTH", "Case_AVLOOKUPNTH_12", 1036,
    L"Advanced Case-sensitive VLOOKUP: " ORV_SEARCHES L"values from the Nth row found." ORV_OPTIONS,
    kCaseAvlookupNthArgs);
constexpr xll::FunctionSpec kCaseAmatch2 = Spec(
    L"Case.AMATCH2", "Case_AMATCH2_12", 1042,
    L"Advanced Case-sensitive MATCH: " ORV_SEARCHES L"the relative position of the first row found." ORV_OPTIONS,
    kCaseAmatch2Args);
constexpr xll::FunctionSpec kCaseAmatches2 = Spec(
    L"Case.AMATCHES2", "Case_AMATCHES2_12", 1042,
    L"Advanced Case-sensitive MATCH: " ORV_SEARCHES
    L"the relative positions of the ALL the rows found. Options for : exact/approx match, sort order, nomatch return "
    L"value, multiple columns and rows.",
    kCaseAmatches2Args);
constexpr xll::FunctionSpec kCaseAmatchNth = Spec(
    L"Case.AMATCHNTH", "Case_AMATCHNTH_12", 1042,
    L"Advanced Case-sensitive MATCH: " ORV_SEARCHES L"the relative position of the Nth row found." ORV_OPTIONS,
    kCaseAmatchNthArgs);

// ------------------------------------------------------------------ adapters

// The mode each function fixes.
struct Mode {
    // Read only by the FIRST and ALL adapters; the NTH adapters take the position from their
    // Position argument, so kNthValues and kNthPositions carry an unused 0.
    int position;  // when the function has no Position argument
    // True for the MATCH forms, which return relative positions instead of answer-column cells.
    bool positions;
    // Set only through Cased, which is used only for the Case. forms.
    bool caseSensitive;
};

// Every adapter funnels into this call; the engine fills result, and a 1x1 result is then
// collapsed to a single value.
CXlOper* Lookup(CXlOper& result, const CXlOper& values, const CXlOper& table, const CXlOper& answerColumns,
                const CXlOper& sorted, const CXlOper& exactMatch, const CXlOper& lookupColumns,
                const CXlOper& memTypeName, int position, const Mode& mode) {
    // Both mode flags reach the engine as 0 or 1.
    RunAdvancedLookup(result, values, table, answerColumns, sorted, exactMatch, lookupColumns, memTypeName, position,
                      mode.positions ? 1 : 0, mode.caseSensitive ? 1 : 0);
    CollapseSingleCell(result);
    return nullptr;
}

// Holds 0, the MemType value that the argument help lists as No Memory; every form without a
// MemType_Name argument passes it.
const CXlOper kNoMemory(0.0);
// The FIRST modes use DefaultPosition and the ALL modes use AllMatches, both taken from the lookup
// headers.
constexpr Mode kFirstValues{DefaultPosition, false, false}, kAllValues{AllMatches, false, false},
    kNthValues{0, false, false}, kFirstPositions{DefaultPosition, true, false}, kAllPositions{AllMatches, true, false},
    kNthPositions{0, true, false};

// Returns a copy of the mode with caseSensitive set, leaving position and the positions flag
// unchanged.
constexpr Mode Cased(Mode m) { return {m.position, m.positions, true}; }

}  // namespace

// ------------------------------------------------------------------ implementations

#define ORV_VLOOKUP_FIRST(Impl, mode)                                                                            \
    CXlOper* Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,                 \
                  const CXlOper& Answer_Columns, const CXlOper& Sorted, const CXlOper& Exact_Match,           \
                  const CXlOper& Lookup_Columns, const CXlOper& MemType_Name) {                               \
        return Lookup(result, Lookup_Values, Lookup_Table, Answer_Columns, Sorted, Exact_Match, Lookup_Columns, \
                      MemType_Name, (mode).position, mode);                                                    \
    }
// The ALL forms have no MemType_Name argument, so kNoMemory stands in for it.
#define ORV_VLOOKUP_ALL(Impl, mode)                                                                              \
    CXlOper* Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,                 \
                  const CXlOper& Answer_Columns, const CXlOper& Sorted, const CXlOper& Exact_Match,           \
                  const CXlOper& Lookup_Columns) {                                                            \
        return Lookup(result, Lookup_Values, Lookup_Table, Answer_Columns, Sorted, Exact_Match, Lookup_Columns, \
                      kNoMemory, (mode).position, mode);                                                       \
    }
// The NTH forms ignore mode.position and use the Position argument as read by ReadPositionOption.
#define ORV_VLOOKUP_NTH(Impl, mode)                                                                              \
    CXlOper* Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,                 \
                  const CXlOper& Answer_Columns, const CXlOper& Sorted, const CXlOper& Exact_Match,           \
                  const CXlOper& Lookup_Columns, const CXlOper& Position) {                                   \
        const int position = ReadPositionOption(Position);                                                           \
        return Lookup(result, Lookup_Values, Lookup_Table, Answer_Columns, Sorted, Exact_Match, Lookup_Columns, \
                      kNoMemory, position, mode);                                                              \
    }
// The MATCH forms have no answer columns, so an empty CXlOper takes that argument's place.
#define ORV_MATCH_FIRST(Impl, mode)                                                                             \
    CXlOper* Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,                \
                  const CXlOper& Sorted, const CXlOper& Exact_Match, const CXlOper& Lookup_Columns,          \
                  const CXlOper& MemType_Name) {                                                             \
        return Lookup(result, Lookup_Values, Lookup_Table, CXlOper(), Sorted, Exact_Match, Lookup_Columns,     \
                      MemType_Name, (mode).position, mode);                                                   \
    }
// Combines the MATCH form's empty answer columns with the ALL form's kNoMemory.
#define ORV_MATCH_ALL(Impl, mode)                                                                                 \
    CXlOper* Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,                  \
                  const CXlOper& Sorted, const CXlOper& Exact_Match, const CXlOper& Lookup_Columns) {          \
        return Lookup(result, Lookup_Values, Lookup_Table, CXlOper(), Sorted, Exact_Match, Lookup_Columns,       \
                      kNoMemory, (mode).position, mode);                                                        \
    }
// The MATCH counterpart of the NTH adapter: empty answer columns, no memory, and the position read
// from the argument.
#define ORV_MATCH_NTH(Impl, mode)                                                                                 \
    CXlOper* Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,                  \
                  const CXlOper& Sorted, const CXlOper& Exact_Match, const CXlOper& Lookup_Columns,            \
                  const CXlOper& Position) {                                                                   \
        const int position = ReadPositionOption(Position);                                                             \
        return Lookup(result, Lookup_Values, Lookup_Table, CXlOper(), Sorted, Exact_Match, Lookup_Columns,       \
                      kNoMemory, position, mode);                                                               \
    }

// Each line defines one exported Impl; each Case. form differs from its plain twin only by
// Cased(...).
ORV_VLOOKUP_FIRST(AVLOOKUP2_12_Impl, kFirstValues)
ORV_VLOOKUP_ALL(AVLOOKUPS2_12_Impl, kAllValues)
ORV_VLOOKUP_NTH(AVLOOKUPNTH_12_Impl, kNthValues)
ORV_MATCH_FIRST(AMATCH2_12_Impl, kFirstPositions)
ORV_MATCH_ALL(AMATCHES2_12_Impl, kAllPositions)
ORV_MATCH_NTH(AMATCHNTH_12_Impl, kNthPositions)
ORV_VLOOKUP_FIRST(Case_AVLOOKUP2_12_Impl, Cased(kFirstValues))
ORV_VLOOKUP_ALL(Case_AVLOOKUPS2_12_Impl, Cased(kAllValues))
ORV_VLOOKUP_NTH(Case_AVLOOKUPNTH_12_Impl, Cased(kNthValues))
ORV_MATCH_FIRST(Case_AMATCH2_12_Impl, Cased(kFirstPositions))
ORV_MATCH_ALL(Case_AMATCHES2_12_Impl, Cased(kAllPositions))
ORV_MATCH_NTH(Case_AMATCHNTH_12_Impl, Cased(kNthPositions))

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

XLL_ENTRY12(AVLOOKUP2_12, kAvlookup2, AVLOOKUP2_12_Impl, 7)
XLL_ENTRY12(AVLOOKUPS2_12, kAvlookups2, AVLOOKUPS2_12_Impl, 6)
XLL_ENTRY12(AVLOOKUPNTH_12, kAvlookupNth, AVLOOKUPNTH_12_Impl, 7)
XLL_ENTRY12(AMATCH2_12, kAmatch2, AMATCH2_12_Impl, 6)
XLL_ENTRY12(AMATCHES2_12, kAmatches2, AMATCHES2_12_Impl, 5)
XLL_ENTRY12(AMATCHNTH_12, kAmatchNth, AMATCHNTH_12_Impl, 6)
XLL_ENTRY12(Case_AVLOOKUP2_12, kCaseAvlookup2, Case_AVLOOKUP2_12_Impl, 7)
XLL_ENTRY12(Case_AVLOOKUPS2_12, kCaseAvlookups2, Case_AVLOOKUPS2_12_Impl, 6)
XLL_ENTRY12(Case_AVLOOKUPNTH_12, kCaseAvlookupNth, Case_AVLOOKUPNTH_12_Impl, 7)
XLL_ENTRY12(Case_AMATCH2_12, kCaseAmatch2, Case_AMATCH2_12_Impl, 6)
XLL_ENTRY12(Case_AMATCHES2_12, kCaseAmatches2, Case_AMATCHES2_12_Impl, 5)
XLL_ENTRY12(Case_AMATCHNTH_12, kCaseAmatchNth, Case_AMATCHNTH_12_Impl, 6)
