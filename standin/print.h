// An answer as a host prints it: as a grid (a line a row, its cells between
// tabs, each as Excel shows it) or as JSON (an array of rows, an error cell
// as {"error":"#N/A"}, an empty one null). Texts are written as UTF-8; a
// lone surrogate, which UTF-8 cannot hold, is \udXXX in JSON and U+FFFD in
// the grid.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "standin/grid.h"

namespace standin {

enum class PrintForm { Grid, Json };

// Appends one cell. In the grid a line break or tab inside a text is written
// \n, \r or \t, so that each row stays one line of tab-separated cells.
void AppendCell(std::string& out, const CellView& v, PrintForm form);

// Appends a text: in JSON as a string, quotes and escapes included; in the
// grid as a cell holding it.
void AppendText(std::string& out, std::u16string_view text, PrintForm form);

// Writes every cell of `g` to `out`, a row at a time: what is held is one
// row's text, however large the answer. It stops at the first row `out`
// fails to take (a full disk, a closed pipe).
void PrintAnswer(const Grid& g, PrintForm form, std::ostream& out);

}  // namespace standin
