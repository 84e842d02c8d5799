// What the stacking functions share: their argument list (a fill value and
// 29 blocks, all plain values) and the copying of an array block into a
// result.
#pragma once

#include <array>

#include "addin/orvandel.h"

inline constexpr const wchar_t* kStackFillHelp =
    L"Optional: a cell or character or digit to be used to fill unused cells in the output array, for example 0 or "
    L"\"\". Default is #N/A";
inline constexpr const wchar_t* kStackBlockHelp = L"Range or Array to be appended";
inline constexpr int kStackBlocks = 29;
inline constexpr int kStackBlocksWithHelp = 18;  // the rest carry an empty help text
inline constexpr const wchar_t* kStackBlockNames[kStackBlocks] = {
    L"Arg1",  L"Arg2",  L"Arg3",  L"Arg4",  L"Arg5",  L"Arg6",  L"Arg7",  L"Arg8",  L"Arg9",  L"Arg10",
    L"Arg11", L"Arg12", L"Arg13", L"Arg14", L"Arg15", L"Arg16", L"Arg17", L"Arg18", L"Arg19", L"Arg20",
    L"Arg21", L"Arg22", L"Arg23", L"Arg24", L"Arg25", L"Arg26", L"Arg27", L"Arg28", L"Arg29"};

// The fill argument (named `first`) and the 29 blocks, all plain values.
constexpr std::array<xll::ArgSpec, kStackBlocks + 1> StackArgs(const wchar_t* first) {
    std::array<xll::ArgSpec, kStackBlocks + 1> args{};
    args[0] = {first, "Q", xll::ArgKind::Value, 0, L"", kStackFillHelp};
    for (int i = 0; i < kStackBlocks; ++i)
        args[i + 1] = {kStackBlockNames[i], "Q", xll::ArgKind::Value, 0, L"",
                       i < kStackBlocksWithHelp ? kStackBlockHelp : L""};
    return args;
}

// The 29 block arguments in order.
using StackBlockList = std::array<const CXlOper*, kStackBlocks>;
#define ORV_STACK_BLOCK_LIST                                                                                     \
    StackBlockList {                                                                                              \
        &Arg1, &Arg2, &Arg3, &Arg4, &Arg5, &Arg6, &Arg7, &Arg8, &Arg9, &Arg10, &Arg11, &Arg12, &Arg13, &Arg14,    \
            &Arg15, &Arg16, &Arg17, &Arg18, &Arg19, &Arg20, &Arg21, &Arg22, &Arg23, &Arg24, &Arg25, &Arg26,       \
            &Arg27, &Arg28, &Arg29                                                                                 \
    }

// Copies an array block into the result with its top-left cell at (top, left)
// (the result is sized to hold it; a result the toolkit refused to size fails
// here).
inline void PlaceArray(CXlOper& result, const CXlOper& block, int top, int left) {
    const int cols = block.Cols();
    result.CopyCellsIn(top, left, block.Raw().val.array.lparray, block.Rows(), cols, static_cast<size_t>(cols));
}
