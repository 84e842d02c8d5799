// Function records: the static registration data of each worksheet function,
// linked into one list while the add-in loads, and the definitions the
// application object builds from them and registers with Excel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/function_spec.h"

namespace xll {

// 21 pointer-wide fields, in this order.
struct FunctionRecord {
    FunctionRecord* Next;
    const char* Xloper4Name;           // "0" when there is no old-form entry
    const char* Xloper12Name;
    const char* Xloper4Type;           // null when there is no old-form entry
    const char* Xloper12Type;
    const wchar_t* FunctionName;
    const char* Xloper4ArgumentNames;  // null in every record
    const wchar_t* ArgumentNames;      // joined by ","
    intptr_t MacroType;                // 1 listed, 0 hidden, 2 command
    const char* Xloper4Category;       // null in every record
    const wchar_t* Category;
    const char* ShortcutText;          // "" in every record
    intptr_t HelpTopic;                // 0: none
    const wchar_t* HelpTopicText;      // null in every record
    const char* Xloper4FunctionHelp;   // null in every record
    const wchar_t* FunctionHelp;
    const char* Xloper4ArgumentHelps;  // null in every record
    const wchar_t* ArgumentHelps;      // texts back to back, each NUL-ended, then an empty text
    void* Reserved;
    const wchar_t* WizardDescriptor;
    struct alignas(void*) {
        uint16_t MinVersion;
        uint16_t MaxVersion;
    } Versions;
};
static_assert(sizeof(FunctionRecord) == 21 * sizeof(void*), "21 pointer-wide fields");

// Head of the list; each record links itself in front, so the list runs in
// the reverse of the linking order.
extern FunctionRecord* FunctionRecordList;
void LinkFunctionRecord(FunctionRecord& record);

// Builds a record and its texts (type text, argument names and helps, the
// Function Arguments descriptor) from a function's description and links it.
class RecordLink {
public:
    explicit RecordLink(const FunctionSpec& spec);
    const FunctionRecord& Record() const { return record_; }

private:
    std::string type12_, type4_;
    std::wstring argNames_, argHelps_, descriptor_;
    FunctionRecord record_{};
};

// The registration type text of a function ("UQQ$"), from its arguments'
// letters and its flags.
std::string TypeText(const FunctionSpec& spec);
// The Function Arguments dialog descriptor.
std::wstring WizardDescriptor(const FunctionSpec& spec);

// One function definition, built from a record at process attach.
struct FunctionDefinition {
    std::string xloper4Name, xloper12Name, xloper4Type, xloper12Type;
    bool hasXloper4Type = false, hasXloper4ArgNames = false;
    std::wstring functionName, argumentNames, category, helpTopicText, functionHelp, descriptor;
    bool hasHelpTopicText = false;
    std::string xloper4ArgumentNames, xloper4Category, xloper4FunctionHelp;
    std::vector<std::string> xloper4ArgumentHelps;
    int macroType = 1;
    int helpTopic = 0;
    std::vector<std::wstring> argumentHelps;
    int minVersion = 0, maxVersion = 0;
    double registerId = 0;
    bool registered = false;

    explicit FunctionDefinition(const FunctionRecord& r);
};

// The most characters of a help text Excel takes at registration.
inline constexpr size_t kExcelHelpTextLimit = 255;

// The help texts (the function's, then its arguments') as xlfRegister
// receives them: the last made to end in "..", then each cut to Excel's limit.
void PrepareHelpTexts(std::vector<std::wstring>& helps);

}  // namespace xll

#define XLL_CONCAT_INNER(a, b) a##b
#define XLL_CONCAT(a, b) XLL_CONCAT_INNER(a, b)
// Links the record of a function described by `Spec`.
#define XLL_REGISTER(Spec) static const ::xll::RecordLink XLL_CONCAT(xllRecord_, __LINE__)(Spec);
