/*
 * Builds the registration records of worksheet functions. A RecordLink turns a FunctionSpec into
 * the type text, the comma-joined argument names, a NUL-separated list of argument helps and a
 * brace-delimited wizard descriptor. It then points a FunctionRecord at those strings and pushes
 * it onto the global FunctionRecordList. FunctionDefinition reads such a record back into owned
 * strings and lists, and PrepareHelpTexts adjusts the help texts afterwards.
 */
#include "toolkit/records.h"

namespace xll {

FunctionRecord* FunctionRecordList = nullptr;

void LinkFunctionRecord(FunctionRecord& record) {
    record.Next = FunctionRecordList;
    // Pushes at the head, so the list runs from the last record linked to the first.
    FunctionRecordList = &record;
}

std::string TypeText(const FunctionSpec& spec) {
    // A thread-safe, volatile spec with two arguments of letter Q gives "UQQ$!".
    std::string t = "U";
    for (const ArgSpec& a : spec.args) t += a.letter;
    if (spec.flags & kThreadSafe) t += '$';
    if (spec.flags & kVolatile) t += '!';
    if (spec.flags & kMacroSheet) t += '#';
    return t;
}

namespace {

// A text field of the descriptor: quoted when it holds "," or a quote.
std::wstring Field(std::wstring_view text) {
    // Text without a comma or quote is kept as it is. Otherwise it is wrapped in quotes with a
    // backslash before each inner quote, so a,b becomes "a,b".
    if (text.find_first_of(L",\"") == std::wstring_view::npos) return std::wstring(text);
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

const wchar_t* KindName(ArgKind k) {
    switch (k) {
        case ArgKind::Value: return L"Value";
        case ArgKind::Reference: return L"Reference";
        case ArgKind::Int: return L"Int";
        case ArgKind::ShortInt: return L"Short Int";
        case ArgKind::Double: return L"Double";
        case ArgKind::Boolean: return L"Boolean";
        case ArgKind::String: return L"String";
    }
    return L"Value";
}

const wchar_t* DimsText(ArgDims d) {
    switch (d) {
        case ArgDims::Vector: return L"{{{,},{,}}}";
        case ArgDims::Matrix: return L"{{{,},{,}},{{,},{,}}}";
        default: return L"";
    }
}

std::wstring PickListText(const PickList& p) {
    // Writes {a,b,{{value,label},...}} and, when trailingOne is set, appends ,{1}.
    std::wstring s = L"{" + std::to_wstring(p.a) + L"," + std::to_wstring(p.b) + L",{";
    for (size_t i = 0; i < p.items.size(); ++i) {
        if (i) s += L",";
        s += L"{" + std::to_wstring(p.items[i].value) + L"," + Field(p.items[i].label) + L"}";
    }
    s += L"}}";
    if (p.trailingOne) s += L",{1}";
    return s;
}

std::wstring ArgumentEntry(const ArgSpec& a) {
    std::wstring s = L"{0,{" + Field(a.name) + L"," + KindName(a.kind) + L"," + std::to_wstring(a.argFlags) + L"," +
                     Field(a.defaultText ? a.defaultText : L"") + L"," + Field(a.help ? a.help : L"") + L",," +
                     DimsText(a.dims) + L",,";
    if (a.pickList) s += L"," + PickListText(*a.pickList);
    return s + L"}}";
}

}  // namespace

std::wstring WizardDescriptor(const FunctionSpec& spec) {
    std::wstring args = L"{";
    for (size_t i = 0; i < spec.args.size(); ++i) {
        if (i) args += L",";
        args += ArgumentEntry(spec.args[i]);
    }
    args += L"}";
    if (spec.args.empty()) args = L"{}";
    std::wstring help = spec.help && *spec.help ? Field(spec.help) : L"{}";
    // The 19 fields are written in this order, joined with commas inside one pair of braces.
    const std::wstring fields[19] = {
        Field(spec.name), L"", L"", help, spec.category, std::to_wstring(spec.macroType),
        std::to_wstring(spec.flags), L"U", args, L"{}", spec.export4 ? L"3" : L"2", L"",
        std::to_wstring(spec.helpTopic), L"0", L"", L"", L"", L"0", L"0"};
    std::wstring out = L"{";
    for (int i = 0; i < 19; ++i) {
        if (i) out += L",";
        out += fields[i];
    }
    return out + L"}";
}

RecordLink::RecordLink(const FunctionSpec& spec) {
    type12_ = TypeText(spec);
    for (size_t i = 0; i < spec.args.size(); ++i) {
        if (i) argNames_ += L",";
        argNames_ += spec.args[i].name;
    }
    // A negative helpCount takes a help for every argument; a helpCount of 2 with three arguments
    // gives two helps.
    size_t helps = spec.helpCount < 0 ? spec.args.size() : static_cast<size_t>(spec.helpCount);
    for (size_t i = 0; i < helps && i < spec.args.size(); ++i) {
        argHelps_ += spec.args[i].help ? spec.args[i].help : L"";
        argHelps_ += L'\0';
    }
    // Each help ends in a NUL and the list ends in one more, which is the form SplitHelps reads
    // back.
    argHelps_ += L'\0';
    descriptor_ = WizardDescriptor(spec);

    record_.Xloper4Name = spec.export4 ? spec.export4 : "0";
    record_.Xloper12Name = spec.export12;
    record_.Xloper4Type = spec.type4;
    // These pointers point into this object's own strings, so the record stays valid only while
    // this RecordLink lives and those strings are not changed.
    record_.Xloper12Type = type12_.c_str();
    record_.FunctionName = spec.name;
    record_.ArgumentNames = argNames_.c_str();
    record_.MacroType = spec.macroType;
    record_.Category = spec.category;
    record_.ShortcutText = "";
    record_.HelpTopic = spec.helpTopic;
    record_.FunctionHelp = spec.help ? spec.help : L"";
    record_.ArgumentHelps = argHelps_.c_str();
    record_.WizardDescriptor = descriptor_.c_str();
    LinkFunctionRecord(record_);
}

namespace {

std::vector<std::wstring> SplitHelps(const wchar_t* p) {
    std::vector<std::wstring> out;
    // Stops at the first empty string, which is where the double NUL ends the list; a null pointer
    // gives an empty list.
    while (p && *p) {
        std::wstring s(p);
        p += s.size() + 1;
        out.push_back(std::move(s));
    }
    return out;
}

std::string Narrow(const char* s) { return s ? s : ""; }
std::wstring Wide(const wchar_t* s) { return s ? s : L""; }

}  // namespace

// Copies every text into owned strings and turns null pointers into empty ones, while
// hasXloper4Type and hasHelpTopicText keep whether those pointers were null. A MacroType outside
// 0..2 becomes 1.
FunctionDefinition::FunctionDefinition(const FunctionRecord& r)
    : xloper4Name(Narrow(r.Xloper4Name)),
      xloper12Name(Narrow(r.Xloper12Name)),
      xloper4Type(Narrow(r.Xloper4Type)),
      xloper12Type(Narrow(r.Xloper12Type)),
      hasXloper4Type(r.Xloper4Type != nullptr),
      hasXloper4ArgNames(r.Xloper4ArgumentNames != nullptr && *r.Xloper4ArgumentNames),
      functionName(Wide(r.FunctionName)),
      argumentNames(Wide(r.ArgumentNames)),
      category(Wide(r.Category)),
      helpTopicText(Wide(r.HelpTopicText)),
      functionHelp(Wide(r.FunctionHelp)),
      descriptor(Wide(r.WizardDescriptor)),
      hasHelpTopicText(r.HelpTopicText != nullptr),
      xloper4ArgumentNames(Narrow(r.Xloper4ArgumentNames)),
      xloper4Category(Narrow(r.Xloper4Category)),
      xloper4FunctionHelp(Narrow(r.Xloper4FunctionHelp)),
      macroType(r.MacroType >= 0 && r.MacroType <= 2 ? static_cast<int>(r.MacroType) : 1),
      helpTopic(static_cast<uint16_t>(r.HelpTopic)),
      argumentHelps(SplitHelps(r.ArgumentHelps)),
      minVersion(r.Versions.MinVersion),
      maxVersion(r.Versions.MaxVersion) {
    // Old-form argument helps: at most the first 20 are used.
    for (const char* p = r.Xloper4ArgumentHelps; p && *p && xloper4ArgumentHelps.size() < 20;) {
        xloper4ArgumentHelps.emplace_back(p);
        // Steps past the text and its NUL; an empty text ends the list.
        p += xloper4ArgumentHelps.back().size() + 1;
    }
}

void PrepareHelpTexts(std::vector<std::wstring>& helps) {
    if (!helps.empty()) {
        std::wstring& last = helps.back();
        const bool endsInTwoDots = last.size() >= 2 && last.compare(last.size() - 2, 2, L"..") == 0;
        // The last help is made to end in two dots: "Count" and "Count." both become "Count..",
        // and an empty help becomes "..".
        if (!endsInTwoDots) last += !last.empty() && last.back() == L'.' ? L"." : L"..";
    }
    // Truncation comes after the dots are added, so a last help longer than kExcelHelpTextLimit
    // loses them.
    for (std::wstring& h : helps)
        if (h.size() > kExcelHelpTextLimit) h.resize(kExcelHelpTextLimit);
}

}  // namespace xll
