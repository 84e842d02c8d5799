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

// ------------------------------------------------------------------ value memory

// ------------------------------------------------------------------ lookups

// ------------------------------------------------------------------ criteria filtering, distinct lists, sorting

// ------------------------------------------------------------------ array shaping, totals, logic, text
