#include "toolkit/wizard_lists.h"

#include <algorithm>
#include <vector>

namespace xll {

namespace {

// Built on first use, so creators in any translation unit may register
// during static initialisation; it outlives every creator built before it.
std::vector<const CXlWizExUIArgumentListCreator*>& Registry() {
    static std::vector<const CXlWizExUIArgumentListCreator*> lists;
    return lists;
}

}  // namespace

CXlWizExUIArgumentListCreator::CXlWizExUIArgumentListCreator(std::wstring_view functionName, int position,
                                                             std::wstring_view listText,
                                                             std::wstring_view valueSeparator,
                                                             std::wstring_view itemSeparator)
    : functionName_(functionName),
      position_(position),
      listText_(listText),
      valueSeparator_(valueSeparator),
      itemSeparator_(itemSeparator) {
    Registry().push_back(this);
}

CXlWizExUIArgumentListCreator::~CXlWizExUIArgumentListCreator() {
    auto& lists = Registry();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

const CXlWizExUIArgumentListCreator* XlWizardArgumentList(std::wstring_view functionName, int position) {
    for (const CXlWizExUIArgumentListCreator* list : Registry())
        if (list->Position() == position && list->FunctionName() == functionName) return list;
    return nullptr;
}

}  // namespace xll
