// The stand-in's own worksheet functions: the Excel functions the add-in
// calls by number (MATCH, VLOOKUP, VALUE, TEXT, DATEVALUE and the
// aggregates), written as pure functions over the views of grid.h.
#pragma once

#include <string>
#include <string_view>

#include "standin/grid.h"
#include "toolkit/xlcall.h"  // Excel's error codes (xlerrNA ...) as CellView::err holds them

namespace standin {

using WorksheetFn = Value (*)(const Arg* args, int count, const FunctionContext& ctx);

struct WorksheetFunction {
    int number;        // Excel's function number (64 for MATCH)
    const char* name;  // upper-case worksheet name ("MODE.SNGL")
    int minArgs;
    int maxArgs;
    WorksheetFn fn;
};

const WorksheetFunction* FindWorksheetFunction(int number);            // by Excel function number
const WorksheetFunction* FindWorksheetFunction(std::string_view name);  // by name, case-blind

// Names and keywords (UTF-8): equal but for the case of ASCII letters.
bool AsciiEqualNoCase(std::string_view a, std::string_view b);
bool AsciiEqualNoCase(std::u16string_view a, std::string_view b);

// ---- Helpers other stand-in code may reuse --------------------------------

// Reads a text the way VALUE does: plain, grouped, percent, currency and
// bracketed-negative numbers, times, and dates by DATEVALUE's rules (a date
// naming no year takes ctx.currentYear; the two-argument form takes the
// default context's year). False when the text is none of these.
bool ParseNumberText(std::u16string_view text, double& out);
bool ParseNumberText(std::u16string_view text, double& out, const FunctionContext& ctx);

// A number as Excel's General format shows it: at most 11 characters besides
// a minus sign, switching to scientific form (1.23457E+11) for large or tiny
// magnitudes.
std::u16string FormatGeneral(double v);

// Formats a value by an Excel number-format text (TEXT's engine). Answers an
// error Value when the value cannot be shown (an error value, a date format
// given a negative number or one past 9999-12-31).
Value FormatByNumberFormat(const CellView& value, std::u16string_view format, const FunctionContext& ctx);

// Date serials in the 1900 date system: serial 1 is 1900-01-01 and serial 60
// is the 1900-02-29 Excel keeps for compatibility. DateToSerial answers -1 for
// a day that does not exist or a year outside 1900..9999.
int DateToSerial(int year, int month, int day);
void SerialToDate(int serial, int& year, int& month, int& day);  // serial 0 gives 1900-01-00
int SerialWeekday(int serial);                                    // 0 = Sunday

// A date and/or time read from a text (see fn_date.cpp for the forms).
struct DateTimeText {
    bool hasDate = false;
    int serial = 0;       // whole days, when hasDate
    bool hasTime = false;
    double time = 0;      // fraction of a day (may exceed 1 for "36:00"), when hasTime
};
bool ReadDateTimeText(std::u16string_view text, int currentYear, DateTimeText& out);

// The value of one scalar argument: a Scalar as it is, Missing as Empty, a
// one-cell grid as its cell. False for a grid of more than one cell.
bool ScalarArg(const Arg& arg, CellView& out);

// ---- The functions themselves (reach them through FindWorksheetFunction) ----
namespace fn {
Value Match(const Arg* args, int count, const FunctionContext& ctx);
Value VLookup(const Arg* args, int count, const FunctionContext& ctx);
Value ValueOf(const Arg* args, int count, const FunctionContext& ctx);
Value Text(const Arg* args, int count, const FunctionContext& ctx);
Value DateValue(const Arg* args, int count, const FunctionContext& ctx);
// The aggregate whose Excel function number is `number` (SUM 4, COUNTA 169, ...).
Value Aggregate(int number, const Arg* args, int count, const FunctionContext& ctx);
}  // namespace fn

}  // namespace standin
