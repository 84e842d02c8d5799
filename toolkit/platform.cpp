/*
 * Gives the add-in its platform services in two builds: on Windows through system calls and, for
 * used rows, QueryUsedRowsInWindow; on Linux through the host's Excel callback under the private
 * function numbers, through dladdr, or by reading the file's headers directly. Nothing is kept
 * between calls, and a failed host call ends in a default answer or false.
 */
#include "toolkit/platform.h"

#include "toolkit/excel_com.h"

#include <algorithm>

#include "toolkit/host.h"
#include "toolkit/xloper.h"

#if defined(_WIN32)
#include <windows.h>
// The Windows headers turn these names into macros; ours are functions.
#else
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#endif

namespace xll::platform {

#if defined(_WIN32)

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

std::wstring ModulePath() {
    HMODULE module = nullptr;
    // The address of this function names the module that holds it, and the flag leaves that
    // module's reference count alone.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModulePath), &module);
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(module, buf, static_cast<DWORD>(std::size(buf)));
    return std::wstring(buf, n);
}

int ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style) {
    return ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), style);
}

namespace {
// Skips windows of other processes and hidden windows; a class name with the 11-character prefix
// sets the caller's bool and returns FALSE, which ends EnumWindows.
BOOL CALLBACK FindWizardWindow(HWND hwnd, LPARAM found) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
    wchar_t cls[64];
    int n = GetClassNameW(hwnd, cls, 64);
    if (n >= 11 && wcsncmp(cls, L"bosa_sdm_XL", 11) == 0) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

bool IsFunctionWizardOpen() {
    bool found = false;
    EnumWindows(FindWizardWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring WideFromAnsi(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The API counts in int, so the length is capped. One call measures the wide length and a
    // second converts; a failed measure falls back to WideFromNarrow.
    const int n = static_cast<int>(std::min<size_t>(text.size(), 0x7FFFFFFF));
    int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), n, nullptr, 0);
    if (wide <= 0) return WideFromNarrow(text);
    std::wstring out(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), n, out.data(), wide);
    return out;
}

bool QueryBinaryType(const std::string& path, unsigned long& type) {
    DWORD t = 0;
    if (!::GetBinaryTypeA(path.c_str(), &t)) return false;
    type = t;
    return true;
}

#else

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

std::wstring ModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) && info.dli_fname) return WideFromUtf8(info.dli_fname);
    return L"";
}

int ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style) {
    CXlOper answer, t(text), c(caption), s(static_cast<double>(style));
    // Only a numeric answer counts. Otherwise the low four bits pick the buttons, so 0x34 (yes/no
    // with the warning icon) answers kIdYes and every other set answers kIdOk.
    if (XlCallExcel(answer, xlPrivateMessageBox, {&t, &c, &s}) == xlretSuccess && answer.IsNum())
        return static_cast<int>(answer.Num());
    // No one to ask: the default button.
    return (style & 0xF) == kMbYesNo ? kIdYes : kIdOk;
}

std::wstring WideFromAnsi(const std::string& text) { return WideFromNarrow(text); }

bool IsFunctionWizardOpen() {
    CXlOper answer;
    return XlCallExcel(answer, xlPrivateIsFunctionWizardOpen, {}) == xlretSuccess && answer.IsBool() && answer.Bool();
}

bool QueryBinaryType(const std::string& path, unsigned long& type) {
    // The same reading Windows makes of a file's headers, for the types a
    // Linux machine meets: 64-bit and 32-bit Windows executables, DOS ones.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char dos[64] = {};
    // Without a whole 64-byte header that starts with "MZ", the answer is false and `type` keeps
    // the value it had.
    bool ok = std::fread(dos, 1, sizeof dos, f) == sizeof dos && dos[0] == 'M' && dos[1] == 'Z';
    if (ok) {
        uint32_t peOffset;
        std::memcpy(&peOffset, dos + 0x3C, 4);
        unsigned char pe[26] = {};
        // The 26 bytes hold the "PE\0\0" signature, the 20-byte file header and the
        // optional-header magic at offset 24. A magic of 0x20B gives type 6 and any other gives 0;
        // a file with no signature is a DOS binary.
        if (std::fseek(f, static_cast<long>(peOffset), SEEK_SET) == 0 && std::fread(pe, 1, sizeof pe, f) == sizeof pe &&
            std::memcmp(pe, "PE\0\0", 4) == 0) {
            uint16_t magic = static_cast<uint16_t>(pe[24] | (pe[25] << 8));
            type = magic == 0x20B ? 6 : 0;  // SCS_64BIT_BINARY : SCS_32BIT_BINARY
        } else {
            type = 1;  // SCS_DOS_BINARY
        }
    }
    std::fclose(f);
    return ok;
}

#endif

bool QueryUsedRows(const std::wstring& bookSheet, int& firstRow, int& rowCount) {
#if defined(_WIN32)
    size_t close = bookSheet.find(L']');
    // "[Book1]Sheet1" splits at the first ']' into the book "Book1" and the sheet "Sheet1".
    if (bookSheet.empty() || bookSheet[0] != L'[' || close == std::wstring::npos) return false;
    // The main window of the Excel that loaded us, not whichever Excel the
    // running-object table knows first.
    CXlOper hwnd;
    if (XlCallExcel(hwnd, xlGetHwnd, {}) != xlretSuccess || !hwnd.IsInt()) return false;
    // Window handles carry 32 significant bits, sign-extended on 64-bit Windows.
    HWND excelMain = reinterpret_cast<HWND>(static_cast<intptr_t>(hwnd.Raw().val.w));
    return QueryUsedRowsInWindow(excelMain, bookSheet.substr(1, close - 1), bookSheet.substr(close + 1), firstRow,
                                 rowCount);
#else
    CXlOper answer, name(bookSheet);
    // The host must answer with a 1 x 2 row or a 2 x 1 column. With one column the count is read
    // from the second row, otherwise from the second cell, and only a positive count succeeds.
    if (XlCallExcel(answer, xlPrivateUsedRows, {&name}) != xlretSuccess || !answer.IsMulti() ||
        answer.Rows() * answer.Cols() < 2)
        return false;
    firstRow = answer.Cell(0, 0).ToInt();
    rowCount = answer.Cell(0, answer.Cols() > 1 ? 1 : 0).ToInt();
    if (answer.Cols() == 1) rowCount = answer.Cell(1, 0).ToInt();
    return rowCount > 0;
#endif
}

}  // namespace xll::platform
