// The Excel C API as this add-in speaks it: the value structures (XLOPER12 and
// the older XLOPER), their type codes, error codes, return codes and the
// function numbers the add-in calls. Written from Excel's public C API
// documentation; layouts are those of 64-bit Excel.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define XLL_EXPORT extern "C" __declspec(dllexport)
#define XLL_CALL __stdcall
typedef wchar_t XCHAR;
#else
#define XLL_EXPORT extern "C" __attribute__((visibility("default")))
#define XLL_CALL
typedef char16_t XCHAR;
#endif

static_assert(sizeof(XCHAR) == 2, "XCHAR is a 16-bit code unit");

typedef int32_t RW;         // row index, XLOPER12 form
typedef int32_t COL;        // column index, XLOPER12 form
typedef uintptr_t IDSHEET;  // sheet id
typedef uint16_t WORD;
typedef uint8_t BYTE;
#if defined(_WIN32)
typedef unsigned long DWORD;  // 32 bits, spelled as the Windows headers spell it
#else
typedef uint32_t DWORD;
#endif
typedef int32_t XLBOOL;

// ---------------------------------------------------------------- XLOPER12

struct XLREF12 {
    RW rwFirst;
    RW rwLast;
    COL colFirst;
    COL colLast;
};

struct XLMREF12 {
    WORD count;
    XLREF12 reftbl[1];  // `count` areas follow
};

struct XLOPER12 {
    union {
        double num;
        XCHAR* str;  // str[0] is the length, the characters follow (no NUL)
        XLBOOL xbool;
        int32_t err;
        int32_t w;
        struct {
            WORD count;
            XLREF12 ref;
        } sref;
        struct {
            XLMREF12* lpmref;
            IDSHEET idSheet;
        } mref;
        struct {
            XLOPER12* lparray;
            RW rows;
            COL columns;
        } array;
        struct {
            union {
                int32_t level;
                int32_t tbctrl;
                IDSHEET idSheet;
            } valflow;
            RW rw;
            COL col;
            BYTE xlflow;
        } flow;
        struct {
            union {
                BYTE* lpbData;
                void* hdata;
            } h;
            int32_t cbData;
        } bigdata;
    } val;
    DWORD xltype;
};

typedef XLOPER12* LPXLOPER12;

static_assert(sizeof(XLOPER12) == 32, "XLOPER12 is 32 bytes on x64");
static_assert(offsetof(XLOPER12, xltype) == 24, "xltype sits at offset 24");
static_assert(sizeof(XLREF12) == 16, "XLREF12 layout");

// ---------------------------------------------------------------- XLOPER

struct XLREF {
    WORD rwFirst;
    WORD rwLast;
    BYTE colFirst;
    BYTE colLast;
};

struct XLMREF {
    WORD count;
    XLREF reftbl[1];
};

struct XLOPER {
    union {
        double num;
        char* str;  // str[0] is the length byte
        WORD xbool;
        WORD err;
        int16_t w;
        struct {
            WORD count;
            XLREF ref;
        } sref;
        struct {
            XLMREF* lpmref;
            IDSHEET idSheet;
        } mref;
        struct {
            XLOPER* lparray;
            WORD rows;
            WORD columns;
        } array;
        struct {
            union {
                int16_t level;
                int16_t tbctrl;
                IDSHEET idSheet;
            } valflow;
            WORD rw;
            BYTE col;
            BYTE xlflow;
        } flow;
        struct {
            union {
                BYTE* lpbData;
                void* hdata;
            } h;
            int32_t cbData;
        } bigdata;
    } val;
    WORD xltype;
};

typedef XLOPER* LPXLOPER;

static_assert(sizeof(XLOPER) == 24, "XLOPER is 24 bytes on x64");
static_assert(offsetof(XLOPER, xltype) == 16, "XLOPER xltype sits at offset 16");

// ---------------------------------------------------------------- codes

enum : DWORD {
    xltypeNum = 0x0001,
    xltypeStr = 0x0002,
    xltypeBool = 0x0004,
    xltypeRef = 0x0008,
    xltypeErr = 0x0010,
    xltypeFlow = 0x0020,
    xltypeMulti = 0x0040,
    xltypeMissing = 0x0080,
    xltypeNil = 0x0100,
    xltypeSRef = 0x0400,
    xltypeInt = 0x0800,
    xltypeBigData = xltypeStr | xltypeInt,

    xlbitXLFree = 0x1000,   // Excel owns the memory: give it back with xlFree
    xlbitDLLFree = 0x4000,  // the add-in owns the memory: Excel calls xlAutoFree12
    xltypeMask = 0x0FFF,
};

enum : int32_t {
    xlerrNull = 0,
    xlerrDiv0 = 7,
    xlerrValue = 15,
    xlerrRef = 23,
    xlerrName = 29,
    xlerrNum = 36,
    xlerrNA = 42,
    xlerrGettingData = 43,
};

enum : int {
    xlretSuccess = 0,
    xlretAbort = 1,
    xlretInvXlfn = 2,
    xlretInvCount = 4,
    xlretInvXloper = 8,
    xlretStackOvfl = 16,
    xlretFailed = 32,
    xlretUncalced = 64,
    xlretNotThreadSafe = 128,
};

// Function numbers.
enum : int {
    xlCommand = 0x8000,
    xlSpecial = 0x4000,
    xlIntl = 0x2000,
    xlPrompt = 0x1000,

    xlFree = 0 | xlSpecial,
    xlStack = 1 | xlSpecial,
    xlCoerce = 2 | xlSpecial,
    xlSet = 3 | xlSpecial,
    xlSheetId = 4 | xlSpecial,
    xlSheetNm = 5 | xlSpecial,
    xlAbort = 6 | xlSpecial,
    xlGetInst = 7 | xlSpecial,
    xlGetHwnd = 8 | xlSpecial,
    xlGetName = 9 | xlSpecial,

    xlUDF = 255,

    xlfCount = 0,
    xlfSum = 4,
    xlfAverage = 5,
    xlfMin = 6,
    xlfMax = 7,
    xlfStdev = 12,
    xlfValue = 33,
    xlfVar = 46,
    xlfText = 48,
    xlfMatch = 64,
    xlfCaller = 89,
    xlfVlookup = 102,
    xlfDatevalue = 140,
    xlfRegister = 149,
    xlfCounta = 169,
    xlfProduct = 183,
    xlfGetCell = 185,
    xlfGetWorkspace = 186,
    xlfStdevp = 193,
    xlfVarp = 194,
    xlfUnregister = 201,
    xlfMedian = 227,
    xlfVolatile = 237,
    xlfModeSngl = 498,

    xlcAlert = 118 | xlCommand,
};

// The callback Excel hands to SetExcel12EntryPt (and exports as MdCallBack12).
typedef int(XLL_CALL* EXCEL12PROC)(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result);
