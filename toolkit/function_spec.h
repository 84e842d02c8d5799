// The one description of a worksheet function: its names, registration
// letters, category, help texts and arguments. The entry point, the
// registration record and the Function Arguments descriptor are all derived
// from it, so they cannot disagree.
#pragma once

#include <cstdint>
#include <span>

namespace xll {

// Descriptor type of an argument.
enum class ArgKind : uint8_t { Value, Reference, Int, ShortInt, Double, Boolean, String };

enum class ArgDims : uint8_t { Scalar, Vector, Matrix };

struct PickItem {
    int value;
    const wchar_t* label;
};

// A pick list of the Function Arguments dialog: "{a,b,{items}}" and an
// optional trailing ",{1}".
struct PickList {
    int a;
    int b;
    bool trailingOne;
    std::span<const PickItem> items;
};

struct ArgSpec {
    const wchar_t* name;
    const char* letter;  // registration letters: "Q", "U", "J", "C%" (or "P", "R" in the old form)
    ArgKind kind;
    unsigned argFlags;             // blank rules of the argument's reader (0: plain value)
    const wchar_t* defaultText;    // the default as written in source form, or ""
    const wchar_t* help;           // the argument's help text
    ArgDims dims = ArgDims::Scalar;
    const PickList* pickList = nullptr;
};

// Descriptor flags.
enum FunctionFlags : unsigned {
    kThreadSafe = 1,    // "$"
    kWizardNA = 2,      // answers #N/A while the Function Arguments dialog is open
    kVolatile = 8,      // "!"
    kMacroSheet = 16,   // "#"
    kRemembers = 32,    // the lookups that remember positions, DIFF, MOVAVG, PREVIOUS
};

struct FunctionSpec {
    const wchar_t* name;      // worksheet name, "AND.CELLS"
    const char* export12;     // "AND_CELLS_12"
    const char* export4;      // "ACCUMULATE_4", or nullptr
    const char* type4;        // old-form type text ("RPPPP"), or nullptr
    int macroType;            // 1 listed, 0 hidden
    const wchar_t* category;  // "5"
    uint16_t helpTopic;       // 0: none
    unsigned flags;           // FunctionFlags
    const wchar_t* help;      // function help
    std::span<const ArgSpec> args;
    // Name told to the Function Arguments dialog extension before the call,
    // or nullptr.
    const wchar_t* wizardName = nullptr;
    // Number of argument help texts the record carries (-1: one per argument).
    int helpCount = -1;
};

}  // namespace xll
