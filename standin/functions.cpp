// The table of the stand-in's worksheet functions and its two look-ups.
#include "standin/functions.h"

#include <type_traits>

namespace standin {
namespace {

// The aggregates share one implementation that picks its rule by number.
template <int Number>
Value AggregateEntry(const Arg* args, int count, const FunctionContext& ctx) {
    // Number is a template argument, so each table entry is a plain function pointer that still
    // tells Aggregate which rule to use.
    return fn::Aggregate(Number, args, count, ctx);
}

// Searched linearly by both look-ups. A function is reachable only if it has an entry here, and
// Aggregate receives only the numbers listed.
const WorksheetFunction kFunctions[] = {
    {0, "COUNT", 1, 255, AggregateEntry<0>},
    {4, "SUM", 1, 255, AggregateEntry<4>},
    {5, "AVERAGE", 1, 255, AggregateEntry<5>},
    {6, "MIN", 1, 255, AggregateEntry<6>},
    {7, "MAX", 1, 255, AggregateEntry<7>},
    {12, "STDEV", 1, 255, AggregateEntry<12>},
    {33, "VALUE", 1, 1, fn::ValueOf},
    {46, "VAR", 1, 255, AggregateEntry<46>},
    {48, "TEXT", 2, 2, fn::Text},
    {64, "MATCH", 2, 3, fn::Match},
    {102, "VLOOKUP", 3, 4, fn::VLookup},
    {140, "DATEVALUE", 1, 1, fn::DateValue},
    {169, "COUNTA", 1, 255, AggregateEntry<169>},
    {183, "PRODUCT", 1, 255, AggregateEntry<183>},
    {193, "STDEVP", 1, 255, AggregateEntry<193>},
    {194, "VARP", 1, 255, AggregateEntry<194>},
    {227, "MEDIAN", 1, 255, AggregateEntry<227>},
    {498, "MODE.SNGL", 1, 255, AggregateEntry<498>},
};

}  // namespace

namespace {

template <class Char>
bool AsciiEqualNoCaseIn(std::basic_string_view<Char> a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only a-z are folded. Every other code unit, including non-ASCII ones, must match exactly.
    auto upper = [](char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(static_cast<std::make_unsigned_t<Char>>(a[i])) != upper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

bool AsciiEqualNoCase(std::string_view a, std::string_view b) { return AsciiEqualNoCaseIn(a, b); }
bool AsciiEqualNoCase(std::u16string_view a, std::string_view b) { return AsciiEqualNoCaseIn(a, b); }

const WorksheetFunction* FindWorksheetFunction(int number) {
    for (const WorksheetFunction& f : kFunctions)
        if (f.number == number) return &f;
    return nullptr;
}

const WorksheetFunction* FindWorksheetFunction(std::string_view name) {
    // Case-blind on ASCII letters only; the first entry that matches wins.
    for (const WorksheetFunction& f : kFunctions)
        if (AsciiEqualNoCase(f.name, name)) return &f;
    return nullptr;
}

// Call it before reading an argument as one value: an omitted argument becomes an Empty cell, and
// a null grid or one not exactly 1x1 answers false.
bool ScalarArg(const Arg& arg, CellView& out) {
    switch (arg.shape) {
    case Arg::Scalar:
        out = arg.scalar;
        return true;
    case Arg::Missing:
        out = CellView{};
        return true;
    case Arg::Grid2D:
        if (arg.grid == nullptr || arg.grid->rows() != 1 || arg.grid->cols() != 1) return false;
        out = arg.grid->at(0, 0);
        return true;
    }
    // Reached only for a shape outside the three enumerators.
    return false;
}

}  // namespace standin
