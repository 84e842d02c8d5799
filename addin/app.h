// The add-in's application object and the facts about the running Excel
// that every worksheet function may read. They are written once while the
// add-in opens, before any worksheet function runs, and only read afterwards.
#pragma once

#include <cstdint>

#include "toolkit/xllapp.h"

class COrvandelApp : public xll::CXllApp {
public:
    int OnXllOpen() override;
    int OnXllClose() override;
    int OnProcessAttach() override;
    int OnProcessDetach() override;
    ~COrvandelApp() override;
};

extern COrvandelApp TheApp;

// The thread on which Excel opened the add-in: Excel's main thread.
extern uint32_t MainThreadId;
// The running Excel's major version.
extern int ExcelVersion;
// Excel's decimal separator as a text value ("." when Excel does not say).
extern xll::CXlOper DecimalSeparator;

inline constexpr const wchar_t* kAddinTitle = L"Tessivane_V4_Kestrelbox_Functions";
