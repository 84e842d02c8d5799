// VSTACK, VSTACKF, HSTACK, HSTACKF, ROW.ARRAY and COL.ARRAY: up to 29 ranges
// or arrays joined one below the other or side by side, the cells no block
// covers holding a fill value (#N/A unless given).
#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "addin/orvandel.h"
#include "arrays/stacking.h"

namespace {

// ------------------------------------------------------------------ records

constexpr auto kFillArgs = StackArgs(L"Fill");
constexpr auto kPadArgs = StackArgs(L"Pad");

#define ORV_VSTACK_HELP                                                                                               \
    L"Returns an array by appending up to 29 Range /Array arguments below one another row wise, including any header " \
    L"rows. Missing cells in the output array can be filled with Fill characters, for example 0 or \"\"."
#define ORV_HSTACK_HELP                                                                                      \
    L"Returns an array by appending up to 29 Range /Array arguments alongside one another column wise, "     \
    L"including any header columns. Missing cells in the output array can be filled with Fill characters, " \
    L"for example 0 or \"\"."

constexpr xll::FunctionSpec kVStack{L"VSTACK", "VSTACK_12", nullptr, nullptr, 1, L"5", 0, xll::kThreadSafe,
                                    ORV_VSTACK_HELP, kFillArgs};
constexpr xll::FunctionSpec kVStackF{L"VSTACKF", "VSTACKF_12", nullptr, nullptr, 1, L"5", 0, xll::kThreadSafe,
                                     L"Alias of Tessivane VSTACK. " ORV_VSTACK_HELP, kFillArgs};
constexpr xll::FunctionSpec kHStack{L"HSTACK", "HSTACK_12", nullptr, nullptr, 1, L"5", 0, xll::kThreadSafe,
                                    ORV_HSTACK_HELP, kFillArgs};
constexpr xll::FunctionSpec kHStackF{L"HSTACKF", "HSTACKF_12", nullptr, nullptr, 1, L"5", 0, xll::kThreadSafe,
                                     L"Alias of Tessivane HSTACK. " ORV_HSTACK_HELP, kFillArgs};
constexpr xll::FunctionSpec kRowArray{
    L"ROW.ARRAY", "ROW_ARRAY_12", nullptr, nullptr, 0, L"5", 1052, xll::kThreadSafe,
    L"Returns an array by appending up to 29 Range /Array arguments below one another row wise. Missing cells in the "
    L"output array can be filled with Pad characters, for example 0 or \"\".",
    kPadArgs};
constexpr xll::FunctionSpec kColArray{
    L"COL.ARRAY", "COL_ARRAY_12", nullptr, nullptr, 0, L"5", 1053, xll::kThreadSafe,
    L"Returns an array by appending up to 29 Range /Array arguments alongside one another column wise. Missing cells "
    L"in the output array can be filled with Pad characters, for example 0 or \"\".",
    kPadArgs};

#undef ORV_VSTACK_HELP
#undef ORV_HSTACK_HELP

// ------------------------------------------------------------------ stacking

struct StackLayout {
    bool vertical;     // blocks one below the other (else side by side)
    bool singleSpans;  // a single value fills its whole row or column (else its first cell)
};

// Size of a block along the stacking direction and across it.
struct Extent {
    int along, across;
};

Extent Measure(const CXlOper& block, bool vertical) {
    if (!block.IsMulti()) return {1, 1};
    return vertical ? Extent{block.Rows(), block.Cols()} : Extent{block.Cols(), block.Rows()};
}

// Joins the blocks into `result`: the first argument is the fill value, or
// when it is an array the first block; then every given one of `blocks`.
// Nothing to stack leaves the result #VALUE!; one cell comes back as a value.
void StackArrayBlocks(CXlOper& result, StackLayout layout, const CXlOper& first,
                      std::span<const CXlOper* const> blocks) {
    result.SetErr(xlerrValue);
    const CXlOper notAvailable = CXlOper::Error(xlerrNA);
    const bool firstIsFill = first.IsInitialized() && !first.IsMissing() && !first.IsMulti();
    const CXlOper& fill = firstIsFill ? first : notAvailable;

    std::vector<const CXlOper*> given;
    given.reserve(blocks.size() + 1);
    if (first.IsMulti()) given.push_back(&first);
    for (const CXlOper* b : blocks)
        if (b->IsInitialized() && !b->IsMissing()) given.push_back(b);

    int along = 0, across = 0;
    for (const CXlOper* b : given) {
        Extent e = Measure(*b, layout.vertical);
        along += e.along;
        across = std::max(across, e.across);
    }
    if (along <= 0 || across <= 0) return;

    // Each cell is written once: the blocks, then the fill value in the gaps
    // they leave, each counted in the cells that show it.
    const int rows = layout.vertical ? along : across, cols = layout.vertical ? across : along;
    AnswerBudget budget(rows, cols);
    int64_t filled = 0;
    for (const CXlOper* b : given) {
        const Extent e = Measure(*b, layout.vertical);
        const bool spans = !b->IsMulti() && layout.singleSpans;
        budget.AddTextsOf(*b, spans ? across : 1);
        if (!spans) filled += int64_t{e.along} * (across - e.across);
    }
    budget.AddTextsOf(fill, filled);
    SizeResultArray(result, rows, cols);

    // Fills the part of the result beyond `covered` cells across, over `extent`
    // rows (columns) from `at` on, with `value`: the fill value is stored once
    // for all the blocks.
    RepeatedValue filler(fill);
    const auto fillAcross = [&](int at, int extent, int covered, RepeatedValue& value) {
        if (layout.vertical) value.Fill(result, at, covered, extent, across - covered);
        else value.Fill(result, covered, at, across - covered, extent);
    };
    std::vector<std::pair<const CXlOper*, int>> sideBySide;  // arrays and their first columns
    int cursor = 0;
    for (const CXlOper* b : given) {
        const Extent e = Measure(*b, layout.vertical);
        const int top = layout.vertical ? cursor : 0, left = layout.vertical ? 0 : cursor;
        if (b->IsMulti()) {
            if (layout.vertical) PlaceArray(result, *b, top, left);
            else sideBySide.emplace_back(b, left);
            fillAcross(cursor, e.along, e.across, filler);
        } else if (layout.singleSpans) {
            // Its whole row (column); a text is stored once for all its cells.
            RepeatedValue value(*b);
            fillAcross(cursor, 1, 0, value);
        } else {
            result.FillCells(top, left, 1, 1, b->Raw());
            fillAcross(cursor, 1, 1, filler);
        }
        cursor += e.along;
    }
    // Arrays side by side are copied a slab of rows across all of them at a
    // time, so that the result is written in its own order.
    for (int top = 0; top < rows && !sideBySide.empty(); top += kCopySlabRows)
        for (const auto& [b, left] : sideBySide) {
            const int width = b->Cols(), count = std::min(kCopySlabRows, b->Rows() - top);
            if (count > 0)
                result.CopyCellsIn(top, left, b->Raw().val.array.lparray + static_cast<size_t>(top) * width, count,
                                   width, static_cast<size_t>(width));
        }
    CollapseSingleCell(result);
}

template <class... Blocks>
CXlOper* Stack(CXlOper& result, StackLayout layout, const CXlOper& first, const Blocks&... blocks) {
    const CXlOper* const list[] = {&blocks...};
    StackArrayBlocks(result, layout, first, list);
    return nullptr;
}

}  // namespace

CXlOper* VSTACK_12_Impl(CXlOper& result, const CXlOper& Fill, ORV_STACK_BLOCK_PARAMS) {
    return Stack(result, {true, true}, Fill, ORV_STACK_BLOCK_ARGS);
}

CXlOper* HSTACK_12_Impl(CXlOper& result, const CXlOper& Fill, ORV_STACK_BLOCK_PARAMS) {
    return Stack(result, {false, true}, Fill, ORV_STACK_BLOCK_ARGS);
}

CXlOper* ROW_ARRAY_12_Impl(CXlOper& result, const CXlOper& Pad, ORV_STACK_BLOCK_PARAMS) {
    return Stack(result, {true, false}, Pad, ORV_STACK_BLOCK_ARGS);
}

CXlOper* COL_ARRAY_12_Impl(CXlOper& result, const CXlOper& Pad, ORV_STACK_BLOCK_PARAMS) {
    return Stack(result, {false, false}, Pad, ORV_STACK_BLOCK_ARGS);
}

XLL_REGISTER(kVStack)
XLL_REGISTER(kVStackF)
XLL_REGISTER(kHStack)
XLL_REGISTER(kHStackF)
XLL_REGISTER(kRowArray)
XLL_REGISTER(kColArray)

XLL_ENTRY12(VSTACK_12, kVStack, VSTACK_12_Impl, 30)
XLL_ENTRY12(HSTACK_12, kHStack, HSTACK_12_Impl, 30)
XLL_ENTRY12(ROW_ARRAY_12, kRowArray, ROW_ARRAY_12_Impl, 30)
XLL_ENTRY12(COL_ARRAY_12, kColArray, COL_ARRAY_12_Impl, 30)
XLL_ENTRY12_ALIAS(VSTACKF_12, VSTACK_12, 30)
XLL_ENTRY12_ALIAS(HSTACKF_12, HSTACK_12, 30)
