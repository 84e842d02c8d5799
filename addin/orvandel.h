// The add-in's chief header: the facts about the running Excel, the shared
// helpers every function family uses, and the signatures of the worksheet
// implementations (each takes the result value first, then its arguments in
// record order, and returns null, the result, or the thread's result value).
#pragma once

#include "addin/app.h"
#include "toolkit/entry.h"
#include "toolkit/readers.h"
#include "toolkit/records.h"
#include "toolkit/xloper.h"

using xll::CXlOper;
using xll::CXlTextArg;

// ------------------------------------------------------------------ shared helpers
#include "addin/helpers.h"
#include "addin/used_rows.h"

// ------------------------------------------------------------------ workbook VBA forwarders
CXlOper* COUNTCOLS2_12_Impl(CXlOper& result, const CXlOper& TheRange);
// Like COUNTCOLS2, these counters take one argument typed as CXlOper, which can carry a reference
// as well as values. GetArgumentSize shows how the two are told apart.
CXlOper* COUNTCONTIGCOLS2_12_Impl(CXlOper& result, const CXlOper& TheRange);
CXlOper* COUNTCONTIGROWS2_12_Impl(CXlOper& result, const CXlOper& TheRange);
CXlOper* COUNTROWS2_12_Impl(CXlOper& result, const CXlOper& TheRange);
// The used-column and used-row counters have the same one-argument shape as the counters above, so
// the compiler cannot catch a definition bound to the wrong name.
CXlOper* COUNTUSEDCOLS2_12_Impl(CXlOper& result, const CXlOper& StartCol_Reference);
CXlOper* COUNTUSEDROWS2_12_Impl(CXlOper& result, const CXlOper& StartRow_Reference);
// StringFormula is a CXlOper, not a CXlTextArg as GROUPS takes, so a number or error reaches the
// implementation and is checked there.
CXlOper* EVAL2_12_Impl(CXlOper& result, const CXlOper& StringFormula);
// HASFORMULA2 has the same single-range shape as the counters.
CXlOper* HASFORMULA2_12_Impl(CXlOper& result, const CXlOper& TheRange);

// ------------------------------------------------------------------ value memory

// SETMEM and GETMEM.
CXlOper* SETMEM_12_Impl(CXlOper& result, const CXlOper& theValue, const CXlOper& SetID);
// GETMEM takes only the id, which SETMEM receives second, after the value it stores.
CXlOper* GETMEM_12_Impl(CXlOper& result, const CXlOper& SetID);
// Put_RowIDString, Get_RowIdString and Erase_RowIDString.
CXlOper* Put_RowIDString_12_Impl(CXlOper& result, const CXlOper& vCellIDString);
// The only declaration in this header with no argument after the result. Its name is spelled
// "RowId", while its siblings use "RowID", and the definition must match that case exactly.
CXlOper* Get_RowIdString_12_Impl(CXlOper& result);
// Takes the same single vCellIDString argument as Put_RowIDString.
CXlOper* Erase_RowIDString_12_Impl(CXlOper& result, const CXlOper& vCellIDString);

// ------------------------------------------------------------------ lookups

// AVLOOKUP2, AVLOOKUPS2, AVLOOKUPNTH, AMATCH2, AMATCHES2, AMATCHNTH and their Case. forms.
CXlOper* AVLOOKUP2_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                           const CXlOper& Answer_Columns, const CXlOper& Sorted, const CXlOper& Exact_Match,
                           const CXlOper& Lookup_Columns, const CXlOper& MemType_Name);
// AVLOOKUPS2 keeps AVLOOKUP2's first six arguments in the same order and drops MemType_Name.
CXlOper* AVLOOKUPS2_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                            const CXlOper& Answer_Columns, const CXlOper& Sorted, const CXlOper& Exact_Match,
                            const CXlOper& Lookup_Columns);
// The NTH form puts Position last, where AVLOOKUP2 has MemType_Name.
CXlOper* AVLOOKUPNTH_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                             const CXlOper& Answer_Columns, const CXlOper& Sorted, const CXlOper& Exact_Match,
                             const CXlOper& Lookup_Columns, const CXlOper& Position);
// The match forms are the lookup forms without Answer_Columns, so Sorted moves up to the third
// place.
CXlOper* AMATCH2_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                         const CXlOper& Sorted, const CXlOper& Exact_Match, const CXlOper& Lookup_Columns,
                         const CXlOper& MemType_Name);
// AMATCHES2 drops MemType_Name as AVLOOKUPS2 does.
CXlOper* AMATCHES2_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                           const CXlOper& Sorted, const CXlOper& Exact_Match, const CXlOper& Lookup_Columns);
// AMATCHNTH ends with Position, as AVLOOKUPNTH does.
CXlOper* AMATCHNTH_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                           const CXlOper& Sorted, const CXlOper& Exact_Match, const CXlOper& Lookup_Columns,
                           const CXlOper& Position);
// Each Case_ declaration repeats its plain counterpart's signature exactly, so a change to one
// signature must be made to its Case_ twin too.
CXlOper* Case_AVLOOKUP2_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                                const CXlOper& Answer_Columns, const CXlOper& Sorted, const CXlOper& Exact_Match,
                                const CXlOper& Lookup_Columns, const CXlOper& MemType_Name);
CXlOper* Case_AVLOOKUPS2_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                                 const CXlOper& Answer_Columns, const CXlOper& Sorted, const CXlOper& Exact_Match,
                                 const CXlOper& Lookup_Columns);
CXlOper* Case_AVLOOKUPNTH_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                                  const CXlOper& Answer_Columns, const CXlOper& Sorted, const CXlOper& Exact_Match,
                                  const CXlOper& Lookup_Columns, const CXlOper& Position);
CXlOper* Case_AMATCH2_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                              const CXlOper& Sorted, const CXlOper& Exact_Match, const CXlOper& Lookup_Columns,
                              const CXlOper& MemType_Name);
CXlOper* Case_AMATCHES2_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                                const CXlOper& Sorted, const CXlOper& Exact_Match, const CXlOper& Lookup_Columns);
// The last Case_ twin, of AMATCHNTH, with Position again last.
CXlOper* Case_AMATCHNTH_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Lookup_Table,
                                const CXlOper& Sorted, const CXlOper& Exact_Match, const CXlOper& Lookup_Columns,
                                const CXlOper& Position);

// The regular-expression lookups: Rgx.AVLOOKUP2, Rgx.AVLOOKUPS2, Rgx.AVLOOKUPNTH,
// Rgx.AMATCH2, Rgx.AMATCHES2, Rgx.AMATCHNTH and their Rgx.Case. forms.
#define ORV_RGX_LOOKUP_DECLS(Prefix)                                                                               \
    CXlOper* Prefix##AVLOOKUP2_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,         \
                                       const CXlOper& Answer_Columns, const CXlOper& Not_Found,                   \
                                       const CXlOper& Lookup_Columns, const CXlOper& MemType_Name);               \
    CXlOper* Prefix##AVLOOKUPS2_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,        \
                                        const CXlOper& Answer_Columns, const CXlOper& Lookup_Columns);            \
    CXlOper* Prefix##AVLOOKUPNTH_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,       \
                                         const CXlOper& Answer_Columns, const CXlOper& Not_Found,                 \
                                         const CXlOper& Lookup_Columns, const CXlOper& Position);                 \
    CXlOper* Prefix##AMATCH2_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,           \
                                     const CXlOper& Not_Found, const CXlOper& Lookup_Columns,                     \
                                     const CXlOper& MemType_Name);                                                \
    CXlOper* Prefix##AMATCHES2_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,         \
                                       const CXlOper& Lookup_Columns);                                            \
    CXlOper* Prefix##AMATCHNTH_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Lookup_Table,         \
                                       const CXlOper& Not_Found, const CXlOper& Lookup_Columns,                   \
                                       const CXlOper& Position);
// Token pasting yields Rgx_AVLOOKUP2_12_Impl through Rgx_AMATCHNTH_12_Impl here and the six
// Rgx_Case_ names on the next line, twelve declarations in all. These take RegExp where the plain
// lookups take Lookup_Values, and Not_Found where they take Sorted and Exact_Match. The S and
// MATCHES forms take no Not_Found.
ORV_RGX_LOOKUP_DECLS(Rgx_)
ORV_RGX_LOOKUP_DECLS(Rgx_Case_)

// Rgx.COUNTIF, Rgx.SUMIF and the regular-expression text functions.
CXlOper* Rgx_COUNTIF_12_Impl(CXlOper& result, const CXlOper& Search_This, const CXlOper& RegExp,
                             const CXlOper& Case_Sensitive);
// Rgx_COUNTIF and Rgx_SUMIF take the searched values first and RegExp second; Rgx_SUMIF puts
// Sum_This between RegExp and Case_Sensitive.
CXlOper* Rgx_SUMIF_12_Impl(CXlOper& result, const CXlOper& Search_This, const CXlOper& RegExp,
                           const CXlOper& Sum_This, const CXlOper& Case_Sensitive);
// Rgx_ISLIKE adds Partial_Match after Case_Sensitive, which ISLIKE2 does not take.
CXlOper* Rgx_ISLIKE_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& RegExp,
                            const CXlOper& Case_Sensitive, const CXlOper& Partial_Match);
// Rgx_FIND and Rgx_LEN put RegExp first and Within_Text second, while Rgx_MID and Rgx_SUBSTITUTE
// start with Text. Argument order differs across this family, so each call is matched against its
// own declaration.
CXlOper* Rgx_FIND_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Within_Text, const CXlOper& Nth,
                          const CXlOper& Case_Sensitive);
CXlOper* Rgx_LEN_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Within_Text, const CXlOper& Nth,
                         const CXlOper& Case_Sensitive);
CXlOper* Rgx_MID_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& RegExp, const CXlOper& Nth,
                         const CXlOper& Case_Sensitive);
// New_Text sits between RegExp and Nth; the other Nth-taking functions here have nothing there.
CXlOper* Rgx_SUBSTITUTE_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& RegExp,
                                const CXlOper& New_Text, const CXlOper& Nth, const CXlOper& Case_Sensitive);
// MATCHES and MISSMATCHES.
CXlOper* MATCHES_12_Impl(CXlOper& result, const CXlOper& Left, const CXlOper& Right, const CXlOper& Match_Type,
                         const CXlOper& Match_Cols, const CXlOper& Skip_LeftCols, const CXlOper& Skip_RightCols,
                         const CXlOper& No_Match);
// MISSMATCHES takes five of MATCHES's seven arguments, without the two Skip_ column counts.
CXlOper* MISSMATCHES_12_Impl(CXlOper& result, const CXlOper& Left, const CXlOper& Right, const CXlOper& Match_Type,
                             const CXlOper& Match_Cols, const CXlOper& No_Match);
// MEMLOOKUP and MEMMATCH.
CXlOper* MEMLOOKUP_12_Impl(CXlOper& result, const CXlOper& Lookup_Value, const CXlOper& Lookup_Array,
                           const CXlOper& Result_Column, const CXlOper& Sort_Type, const CXlOper& MemType_Name,
                           const CXlOper& Vertical_Horizontal);
// MEMMATCH is MEMLOOKUP without Result_Column, with the rest in the same order.
CXlOper* MEMMATCH_12_Impl(CXlOper& result, const CXlOper& Lookup_Value, const CXlOper& Lookup_Array,
                          const CXlOper& Sort_Type, const CXlOper& MemType_Name, const CXlOper& Vertical_Horizontal);
// INTERSECT and ISLIKE2.
CXlOper* INTERSECT_12_Impl(CXlOper& result, const CXlOper& Range1, const CXlOper& Range2);
// ISLIKE2 takes three arguments and no partial-match flag.
CXlOper* ISLIKE2_12_Impl(CXlOper& result, const CXlOper& theString, const CXlOper& thePattern,
                         const CXlOper& CaseSensitive);
// COMPARE and COMPARE.LISTS.
CXlOper* COMPARE_12_Impl(CXlOper& result, const CXlOper& Value1, const CXlOper& Value2, const CXlOper& Case_Sensitive);
// COMPARE_LISTS places Output between the two lists and Case_Sensitive.
CXlOper* COMPARE_LISTS_12_Impl(CXlOper& result, const CXlOper& LookFor, const CXlOper& LookIn, const CXlOper& Output,
                               const CXlOper& Case_Sensitive);

// ------------------------------------------------------------------ criteria filtering, distinct lists, sorting

// The data-range query functions: their leading arguments, then the
// column/criterion pairs Col1, Crit1 ... Col18, Crit18.
#define ORV_CRITERIA_PAIR_PARAMS                                                                                       \
    const CXlOper &Col1, const CXlOper &Crit1, const CXlOper &Col2, const CXlOper &Crit2, const CXlOper &Col3,         \
        const CXlOper &Crit3, const CXlOper &Col4, const CXlOper &Crit4, const CXlOper &Col5, const CXlOper &Crit5,    \
        const CXlOper &Col6, const CXlOper &Crit6, const CXlOper &Col7, const CXlOper &Crit7, const CXlOper &Col8,     \
        const CXlOper &Crit8, const CXlOper &Col9, const CXlOper &Crit9, const CXlOper &Col10, const CXlOper &Crit10,  \
        const CXlOper &Col11, const CXlOper &Crit11, const CXlOper &Col12, const CXlOper &Crit12,                     \
        const CXlOper &Col13, const CXlOper &Crit13, const CXlOper &Col14, const CXlOper &Crit14,                     \
        const CXlOper &Col15, const CXlOper &Crit15, const CXlOper &Col16, const CXlOper &Crit16,                     \
        const CXlOper &Col17, const CXlOper &Crit17, const CXlOper &Col18, const CXlOper &Crit18
// ORV_CRITERIA_PAIR_PARAMS expands to 36 parameters alternating Col and Crit, so FILTER_IFS takes
// 39 arguments after the result.
CXlOper* FILTER_IFS_12_Impl(CXlOper& result, const CXlOper& nSortedCrits, const CXlOper& Range, const CXlOper& Return,
                            ORV_CRITERIA_PAIR_PARAMS);
// FILTER_SORTED has two leading arguments, not three, so its pairs start one place earlier than in
// its neighbours.
CXlOper* FILTER_SORTED_12_Impl(CXlOper& result, const CXlOper& theRange, const CXlOper& Return_Col,
                               ORV_CRITERIA_PAIR_PARAMS);
// FILTER_MATCH, ASUMIFS and ACOUNTIFS share the same three leading arguments before the pairs.
CXlOper* FILTER_MATCH_12_Impl(CXlOper& result, const CXlOper& nSorted, const CXlOper& Range, const CXlOper& ReturnCol,
                              ORV_CRITERIA_PAIR_PARAMS);
CXlOper* ASUMIFS_12_Impl(CXlOper& result, const CXlOper& nSorted, const CXlOper& Range, const CXlOper& ReturnCol,
                         ORV_CRITERIA_PAIR_PARAMS);
CXlOper* ACOUNTIFS_12_Impl(CXlOper& result, const CXlOper& nSorted, const CXlOper& Range, const CXlOper& ReturnCol,
                           ORV_CRITERIA_PAIR_PARAMS);
// FILTER.VISIBLE: the visible rows of a sheet range (main thread only).
CXlOper* FILTER_VISIBLE_12_Impl(CXlOper& result, const CXlOper& theRange, const CXlOper& Pad);

// The sorts: the table, then its key columns SortColumn1 ... SortColumn15.
#define ORV_SORT_KEY_PARAMS                                                                                          \
    const CXlOper &SortColumn1, const CXlOper &SortColumn2, const CXlOper &SortColumn3, const CXlOper &SortColumn4, \
        const CXlOper &SortColumn5, const CXlOper &SortColumn6, const CXlOper &SortColumn7,                        \
        const CXlOper &SortColumn8, const CXlOper &SortColumn9, const CXlOper &SortColumn10,                       \
        const CXlOper &SortColumn11, const CXlOper &SortColumn12, const CXlOper &SortColumn13,                     \
        const CXlOper &SortColumn14, const CXlOper &SortColumn15
// ORV_SORT_KEY_PARAMS adds fifteen key columns after the data, so each sort takes sixteen
// arguments. The _INDEX and Case_ forms do not differ from VSORTB in signature.
CXlOper* VSORTB_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS);
CXlOper* VSORTB_INDEX_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS);
CXlOper* VSORTC_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS);
CXlOper* VSORTC_INDEX_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS);
CXlOper* Case_VSORTC_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS);
// The last of the six sorts that share one signature.
CXlOper* Case_VSORTC_INDEX_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS);

// The distinct lists.
CXlOper* COUNTDISTINCTS_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& Ignore,
                                const CXlOper& ByRows, const CXlOper& Case_Sense);
// COUNTDISTINCTS and COUNTDUPES take ByRows before Case_Sense.
CXlOper* COUNTDUPES_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& Ignore,
                            const CXlOper& ByRows, const CXlOper& Case_Sense);
// LISTDISTINCTS reverses that order, taking Case_Sense before ByRows, and then adds Sort and
// FillType.
CXlOper* LISTDISTINCTS_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& Ignore,
                               const CXlOper& Case_Sense, const CXlOper& ByRows, const CXlOper& Sort,
                               const CXlOper& FillType);
// LISTDISTINCTS_COUNT follows the COUNTDISTINCTS order (ByRows before Case_Sense), not the
// LISTDISTINCTS order, so arguments must not be copied across between the two.
CXlOper* LISTDISTINCTS_COUNT_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& Ignore,
                                     const CXlOper& ByRows, const CXlOper& Case_Sense, const CXlOper& Sort,
                                     const CXlOper& FillType);
// SUM and AVG take their numeric column second and have no ByRows.
CXlOper* LISTDISTINCTS_SUM_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& SumColumn,
                                   const CXlOper& Ignore, const CXlOper& Case_Sense, const CXlOper& Sort,
                                   const CXlOper& FillType);
// Same order as LISTDISTINCTS_SUM, with AvgColumn in SumColumn's place.
CXlOper* LISTDISTINCTS_AVG_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& AvgColumn,
                                   const CXlOper& Ignore, const CXlOper& Case_Sense, const CXlOper& Sort,
                                   const CXlOper& FillType);

// ------------------------------------------------------------------ array shaping, totals, logic, text

// Blocks Arg1 ... Arg28, shared by stacking (then Arg29) and array logic.
#define ORV_BLOCK_PARAMS_28                                                                                         \
    const CXlOper &Arg1, const CXlOper &Arg2, const CXlOper &Arg3, const CXlOper &Arg4, const CXlOper &Arg5,        \
        const CXlOper &Arg6, const CXlOper &Arg7, const CXlOper &Arg8, const CXlOper &Arg9, const CXlOper &Arg10,   \
        const CXlOper &Arg11, const CXlOper &Arg12, const CXlOper &Arg13, const CXlOper &Arg14,                    \
        const CXlOper &Arg15, const CXlOper &Arg16, const CXlOper &Arg17, const CXlOper &Arg18,                    \
        const CXlOper &Arg19, const CXlOper &Arg20, const CXlOper &Arg21, const CXlOper &Arg22,                    \
        const CXlOper &Arg23, const CXlOper &Arg24, const CXlOper &Arg25, const CXlOper &Arg26,                    \
        const CXlOper &Arg27, const CXlOper &Arg28
// Lists the same 28 names in the same order as ORV_BLOCK_PARAMS_28, so a function declared with
// the parameters can pass them on with this list. Editing one macro requires the same edit to the
// other.
#define ORV_BLOCK_ARGS_28                                                                                           \
    Arg1, Arg2, Arg3, Arg4, Arg5, Arg6, Arg7, Arg8, Arg9, Arg10, Arg11, Arg12, Arg13, Arg14, Arg15, Arg16, Arg17,   \
        Arg18, Arg19, Arg20, Arg21, Arg22, Arg23, Arg24, Arg25, Arg26, Arg27, Arg28

// Stacking: the fill value (Fill or Pad) and then the blocks Arg1 ... Arg29.
#define ORV_STACK_BLOCK_PARAMS ORV_BLOCK_PARAMS_28, const CXlOper &Arg29
// Arg29 is appended the same way, so every stack takes 30 arguments after the result: the fill and
// then 29 blocks.
#define ORV_STACK_BLOCK_ARGS ORV_BLOCK_ARGS_28, Arg29
// VSTACK, HDR_VSTACK, HDR_HSTACK and HSTACK share one signature.
CXlOper* VSTACK_12_Impl(CXlOper& result, const CXlOper& Fill, ORV_STACK_BLOCK_PARAMS);
CXlOper* HDR_VSTACK_12_Impl(CXlOper& result, const CXlOper& Fill, ORV_STACK_BLOCK_PARAMS);
CXlOper* HDR_HSTACK_12_Impl(CXlOper& result, const CXlOper& Fill, ORV_STACK_BLOCK_PARAMS);
CXlOper* HSTACK_12_Impl(CXlOper& result, const CXlOper& Fill, ORV_STACK_BLOCK_PARAMS);
// ROW_ARRAY and COL_ARRAY name the leading value Pad, not Fill, in the same first position.
CXlOper* ROW_ARRAY_12_Impl(CXlOper& result, const CXlOper& Pad, ORV_STACK_BLOCK_PARAMS);
CXlOper* COL_ARRAY_12_Impl(CXlOper& result, const CXlOper& Pad, ORV_STACK_BLOCK_PARAMS);

// Array logic: Arg1 ... Arg28, each a value or a reference.
#define ORV_LOGICAL_ARG_PARAMS ORV_BLOCK_PARAMS_28
// The logic functions reuse the 28 block parameters with no leading fill value, so they take 28
// arguments against the stacks' 30.
#define ORV_LOGICAL_ARG_ARGS ORV_BLOCK_ARGS_28
// ALL, ANY, NONE and the AND and OR forms differ only in name.
CXlOper* ALL_12_Impl(CXlOper& result, ORV_LOGICAL_ARG_PARAMS);
CXlOper* ANY_12_Impl(CXlOper& result, ORV_LOGICAL_ARG_PARAMS);
CXlOper* NONE_12_Impl(CXlOper& result, ORV_LOGICAL_ARG_PARAMS);
CXlOper* AND_CELLS_12_Impl(CXlOper& result, ORV_LOGICAL_ARG_PARAMS);
CXlOper* AND_COLS_12_Impl(CXlOper& result, ORV_LOGICAL_ARG_PARAMS);
CXlOper* AND_ROWS_12_Impl(CXlOper& result, ORV_LOGICAL_ARG_PARAMS);
CXlOper* OR_CELLS_12_Impl(CXlOper& result, ORV_LOGICAL_ARG_PARAMS);
CXlOper* OR_COLS_12_Impl(CXlOper& result, ORV_LOGICAL_ARG_PARAMS);
CXlOper* OR_ROWS_12_Impl(CXlOper& result, ORV_LOGICAL_ARG_PARAMS);
// IFERRORX does not use the block macros; it takes four fixed arguments.
CXlOper* IFERRORX_12_Impl(CXlOper& result, const CXlOper& theExpression, const CXlOper& Value_if_error,
                          const CXlOper& Exclude_NA, const CXlOper& Exclude_Value);

// Series: roll-forwards, differences, moving averages.
CXlOper* ACCUMULATE_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& StartValue,
                            const CXlOper& Factors, const CXlOper& Closing);
// CORKSCREW takes the opening values and then twelve flow arguments, Op_Flow1 through Op_Flow12.
CXlOper* CORKSCREW_12_Impl(CXlOper& result, const CXlOper& Opening_Values, const CXlOper& Op_Flow1,
                           const CXlOper& Op_Flow2, const CXlOper& Op_Flow3, const CXlOper& Op_Flow4,
                           const CXlOper& Op_Flow5, const CXlOper& Op_Flow6, const CXlOper& Op_Flow7,
                           const CXlOper& Op_Flow8, const CXlOper& Op_Flow9, const CXlOper& Op_Flow10,
                           const CXlOper& Op_Flow11, const CXlOper& Op_Flow12);
// DIFF's Lag, Order, Align and Down follow the start value.
CXlOper* DIFF_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& StartValue, const CXlOper& Lag,
                      const CXlOper& Order, const CXlOper& Align, const CXlOper& Down);
// N and MA_Method arrive as int32_t rather than CXlOper, so IsGiven cannot be applied to them, and
// the implementation receives a number whether or not one was typed.
CXlOper* MOVAVG_12_Impl(CXlOper& result, const CXlOper& Range_Array, int32_t N, int32_t MA_Method,
                        const CXlOper& Down, const CXlOper& StartExp);

// Inequality and interpolation.
CXlOper* GINICOEFF_12_Impl(CXlOper& result, const CXlOper& InputValues, const CXlOper& Sorted,
                           const CXlOper& BiasCorrect);
// The table sits between the two lookup arguments: the first-column value, then Table_Values, then
// the first-row value.
CXlOper* LINTERP2D_12_Impl(CXlOper& result, const CXlOper& Lookup_1stCol, const CXlOper& Table_Values,
                           const CXlOper& Lookup_1stRow);
// VLINTERP2 takes several return columns through one Col_Return_Nums argument.
CXlOper* VLINTERP2_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Table_Values,
                           const CXlOper& Col_Return_Nums, const CXlOper& Lookup_ColNum, const CXlOper& Extrapolate);

// Text splitting and joining.
CXlOper* SPLIT_TEXT_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& Delimiters, const CXlOper& Count,
                            const CXlOper& Compress);
// CONCAT_RANGE has six arguments; LineStart and LineEnd come last.
CXlOper* CONCAT_RANGE_12_Impl(CXlOper& result, const CXlOper& ConcatThis, const CXlOper& Divider,
                              const CXlOper& NumberFormat, const CXlOper& BlankSkipReplace, const CXlOper& LineStart,
                              const CXlOper& LineEnd);

// PAD.TEXT, REVERSE.TEXT and GROUPS.
CXlOper* PAD_TEXT_12_Impl(CXlOper& result, const CXlOper& Pad, const CXlOper& Text, int32_t Length,
                          const CXlOper& PadEnd);
// REVERSE_TEXT takes two arguments. PAD_TEXT above takes its Length as int32_t, like MOVAVG's N.
CXlOper* REVERSE_TEXT_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& Num_Chars);
// Text is the only CXlTextArg parameter in this header; every other text argument is a CXlOper.
CXlOper* GROUPS_12_Impl(CXlOper& result, const CXlTextArg& Text, const CXlOper& GroupNumber, const CXlOper& MaxChars,
                        const CXlOper& GroupType, const CXlOper& StartPos, const CXlOper& EndPos);

// PAD.ARRAY, RESIZE, REPEAT and REVERSE.ARRAY.
CXlOper* PAD_ARRAY_12_Impl(CXlOper& result, const CXlOper& Pad, const CXlOper& InputArray, const CXlOper& NumRows,
                           const CXlOper& NumCols);
// RESIZE takes Fill last, after the first row and column.
CXlOper* RESIZE_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& NumRows, const CXlOper& NumCols,
                        const CXlOper& FirstRow, const CXlOper& FirstColumn, const CXlOper& Fill);
// REPEAT takes the vertical count before the horizontal one.
CXlOper* REPEAT_12_Impl(CXlOper& result, const CXlOper& RangeArray, const CXlOper& VerticalRepeats,
                        const CXlOper& HorizontalRepeats);
// REVERSE_ARRAY takes the row flag before the column flag.
CXlOper* REVERSE_ARRAY_12_Impl(CXlOper& result, const CXlOper& InputArray, const CXlOper& ReverseRows,
                               const CXlOper& ReverseCols);

// SLICES, SPLICECELLS, SPLICEROWS and SPLICECOLS.
CXlOper* SLICES_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& SliceRows,
                        const CXlOper& SliceColumns);
// SPLICECELLS takes five Rows, Cols and Splice triples; the first triple is unnumbered and the
// rest are numbered 2 to 5.
CXlOper* SPLICECELLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Rows, const CXlOper& Cols,
                             const CXlOper& Splice, const CXlOper& Rows2, const CXlOper& Cols2,
                             const CXlOper& Splice2, const CXlOper& Rows3, const CXlOper& Cols3,
                             const CXlOper& Splice3, const CXlOper& Rows4, const CXlOper& Cols4,
                             const CXlOper& Splice4, const CXlOper& Rows5, const CXlOper& Cols5,
                             const CXlOper& Splice5);
// SPLICEROWS and SPLICECOLS mirror each other, with Fill last.
CXlOper* SPLICEROWS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& AfterRow,
                            const CXlOper& RemoveRows, const CXlOper& Splice, const CXlOper& Fill);
CXlOper* SPLICECOLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& AfterColumn,
                            const CXlOper& RemoveColumns, const CXlOper& Splice, const CXlOper& Fill);

// Column and row totals: SUMCOLS ... COUNTROWS, and TOTALS, AGGREGATES, HTOTALS
// with Excel's aggregates by total type (1 AVERAGE ... 13 MODE.SNGL).
int TotalTypeToExcelFunction(int code);
// Cells the totals read through one coercion when they read a reference in
// blocks (262144 unless set; tests set it low to put block edges in small
// tables). Answers the previous value.
int SetTotalsBlockCells(int cells);
// These totals take the range and one exclusion list.
CXlOper* SUMCOLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols);
CXlOper* SUMROWS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows);
CXlOper* AVERAGECOLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols);
CXlOper* AVERAGEROWS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows);
// COUNTCOLS_12_Impl, without the 2, is a different function from the COUNTCOLS2_12_Impl forwarder,
// and adds an All flag.
CXlOper* COUNTCOLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols, const CXlOper& All);
CXlOper* COUNTROWS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows, const CXlOper& All);
// TOTALS and AGGREGATES share one signature, with TotalTypes before Fixed.
CXlOper* TOTALS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols,
                        const CXlOper& TotalTypes, const CXlOper& Fixed);
CXlOper* AGGREGATES_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols,
                            const CXlOper& TotalTypes, const CXlOper& Fixed);
// HTOTALS takes Exclude_Rows where TOTALS and AGGREGATES take Exclude_Cols.
CXlOper* HTOTALS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows,
                         const CXlOper& TotalTypes, const CXlOper& Fixed);

// UNPIVOT, VECTOR and PREVIOUS.
CXlOper* UNPIVOT_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& UnPiv_Columns,
                         const CXlOper& Other_Columns, const CXlOper& Attrib_Names, const CXlOper& Value_Name,
                         const CXlOper& HasHeader);
// VECTOR takes Fill last, after Step and Row.
CXlOper* VECTOR_12_Impl(CXlOper& result, const CXlOper& StartValue, const CXlOper& EndValue, const CXlOper& Step,
                        const CXlOper& Row, const CXlOper& Fill);
// PREVIOUS takes a single argument.
CXlOper* PREVIOUS_12_Impl(CXlOper& result, const CXlOper& Volatile);
