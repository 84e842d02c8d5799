// One worksheet call as Excel writes it in a cell, `NAME(arg, arg, ...)`,
// with literal arguments only: numbers, texts, logicals, errors, array
// constants, references and omitted arguments. Hosts use it to turn a
// command line into the arguments of one function call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/grid.h"
#include "standin/oper.h"

namespace standin {

class Excel;

// Sheet bounds as Excel has them (0-based last row and column).
constexpr int kLastRow = 1048575;
constexpr int kLastCol = 16383;

struct ParsedArg {
    enum class Kind { Missing, Literal, Array, Reference } kind = Kind::Missing;
    Value literal;              // Literal
    int rows = 0, cols = 0;     // Array
    std::vector<Value> values;  // Array, row-major
    std::string sheet;          // Reference: "Sheet" or "[Book]Sheet" (UTF-8); empty when bare
    Area area{};                // Reference: 0-based, inclusive
};

struct ParsedCall {
    std::string name;  // as written
    std::vector<ParsedArg> args;
};

// Reads the decimal number at the start of `text` as Excel reads one typed
// into a cell: digits with an optional sign, decimal point and exponent
// (`12`, `-0.5`, `.5`, `5.`, `+2`, `2.5E-3`). Answers how many characters it
// read, 0 when no number starts there (`+-5` starts none), with the number in
// `out`: 0 for one too small for a double (`1e-400`) or a negative zero, as
// Excel reads them, and infinite for one too large (`1e400`). An exponent
// mark without digits after it is left unread.
size_t ScanDecimalNumber(std::string_view text, double& out);
size_t ScanDecimalNumber(std::u16string_view text, double& out);

// Parses `NAME(args)`, optionally preceded by "=". Throws std::runtime_error
// naming the position and what was expected.
ParsedCall ParseCall(std::string_view formula);

// The argument as Excel would hand it to a function: literals and arrays as
// values, references to the named sheet. A bare reference names the calling
// cell's sheet or, when no calling cell is set, `defaultSheet`; a reference
// to the calling cell's sheet comes in the short form, as Excel passes one.
// Throws std::runtime_error for a sheet the workbook model lacks.
Oper ToOper(const ParsedArg& arg, Excel& excel, const std::string& defaultSheet = "");

}  // namespace standin
