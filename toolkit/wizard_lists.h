// Pick lists of the Function Arguments dialog extension: per worksheet
// function and argument, the codes the dialog offers with a label each.
// A list is registered by constructing a creator (normally a static built at
// load) and withdrawn when the creator is destroyed; the dialog extension
// looks the lists up by function name and argument position.
#pragma once

#include <string>
#include <string_view>

namespace xll {

class CXlWizExUIArgumentListCreator {
public:
    // `position` counts the function's arguments from 0; `listText` holds the
    // items joined by `itemSeparator`, each a value and a label joined by
    // `valueSeparator`.
    CXlWizExUIArgumentListCreator(std::wstring_view functionName, int position, std::wstring_view listText,
                                  std::wstring_view valueSeparator, std::wstring_view itemSeparator);
    ~CXlWizExUIArgumentListCreator();
    CXlWizExUIArgumentListCreator(const CXlWizExUIArgumentListCreator&) = delete;
    CXlWizExUIArgumentListCreator& operator=(const CXlWizExUIArgumentListCreator&) = delete;

    const std::wstring& FunctionName() const { return functionName_; }
    int Position() const { return position_; }
    const std::wstring& ListText() const { return listText_; }
    const std::wstring& ValueSeparator() const { return valueSeparator_; }
    const std::wstring& ItemSeparator() const { return itemSeparator_; }

private:
    std::wstring functionName_;
    int position_;
    std::wstring listText_, valueSeparator_, itemSeparator_;
};

// The pick list registered for argument `position` of `functionName` (the
// name compared exactly), or null. Lists are registered while the module
// loads and only read afterwards, so any thread may ask.
const CXlWizExUIArgumentListCreator* XlWizardArgumentList(std::wstring_view functionName, int position);

}  // namespace xll
