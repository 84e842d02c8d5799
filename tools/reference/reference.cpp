#include "tools/reference/reference.h"

#include <algorithm>
#include <cwctype>
#include <stdexcept>
#include <string_view>

#include "toolkit/records.h"
#include "toolkit/text.h"
#include "toolkit/wizard_lists.h"

namespace reference {

namespace {

// A field of the descriptor: a text, or a brace list of fields.
struct Field {
    std::wstring text;
    std::vector<Field> items;
};

// Reads the descriptor grammar: brace lists of fields separated by ","; a
// field holding "," or a double quote is quoted, its quotes written \".
class DescriptorReader {
public:
    explicit DescriptorReader(std::wstring_view s) : s_(s) {}

    Field Whole() {
        Field f = List();
        if (p_ != s_.size()) Fail("text after the closing brace");
        return f;
    }

private:
    [[noreturn]] void Fail(const char* what) const {
        throw std::runtime_error(std::string("descriptor: ") + what + " at " + std::to_string(p_) + " of " +
                                 xll::Utf8FromWide(s_));
    }
    bool At(wchar_t c) const { return p_ < s_.size() && s_[p_] == c; }

    Field List() {
        if (!At(L'{')) Fail("expected '{'");
        ++p_;
        Field list;
        if (At(L'}')) {
            ++p_;
            return list;
        }
        for (;;) {
            list.items.push_back(At(L'{') ? List() : Text());
            if (At(L',')) {
                ++p_;
            } else if (At(L'}')) {
                ++p_;
                return list;
            } else {
                Fail("expected ',' or '}'");
            }
        }
    }

    Field Text() {
        Field f;
        if (!At(L'"')) {
            while (p_ < s_.size() && s_[p_] != L',' && s_[p_] != L'}') f.text += s_[p_++];
            return f;
        }
        for (++p_;; ++p_) {
            if (p_ >= s_.size()) Fail("unterminated quoted field");
            if (s_[p_] == L'\\' && p_ + 1 < s_.size() && s_[p_ + 1] == L'"') f.text += s_[++p_];
            else if (s_[p_] == L'"') break;
            else f.text += s_[p_];
        }
        ++p_;
        return f;
    }

    std::wstring_view s_;
    size_t p_ = 0;
};

const char* CategoryName(const std::wstring& number) {
    static constexpr struct {
        const wchar_t* number;
        const char* name;
    } kNames[] = {{L"3", "Math & Trig"}, {L"4", "Statistical"}, {L"5", "Lookup & Reference"}, {L"7", "Text"},
                  {L"8", "Logical"},     {L"9", "Information"}, {L"14", "User Defined"}};
    for (const auto& c : kNames)
        if (number == c.number) return c.name;
    return "other";
}

// A text inside a Markdown table cell: "|" escaped, line breaks as spaces.
std::string Cell(const std::wstring& text) {
    std::string out;
    for (char c : xll::Utf8FromWide(text)) {
        if (c == '|') out += "\\|";
        else if (c == '\n' || c == '\r') out += ' ';
        else out.push_back(c);
    }
    return out;
}

std::wstring Upper(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

// The "If omitted" cell: "required", the value taken and what it means.
std::string OmittedCell(const Omitted& o) {
    if (o.required) return "required";
    std::string cell = o.value.empty() ? std::string() : "`" + Cell(o.value) + "`";
    if (!o.meaning.empty()) cell += (cell.empty() ? "" : " (") + Cell(o.meaning) + (cell.empty() ? "" : ")");
    return cell;
}

// A help text as Excel shows it: where registration cuts it, the part kept
// and a mark.
class RegisteredHelps {
public:
    explicit RegisteredHelps(const xll::FunctionRecord& r) {
        const xll::FunctionDefinition def(r);
        helps_.push_back(def.functionHelp);
        helps_.insert(helps_.end(), def.argumentHelps.begin(), def.argumentHelps.end());
        xll::PrepareHelpTexts(helps_);
    }
    // `position` 0 for the function's help, i for argument i's.
    std::wstring Shown(const std::wstring& whole, size_t position) const {
        if (position >= helps_.size() || helps_[position].size() >= whole.size()) return whole;
        return helps_[position] + L" ✂ *(cut here: Excel takes " + std::to_wstring(xll::kExcelHelpTextLimit) +
               L" characters of a help text)*";
    }

private:
    std::vector<std::wstring> helps_;
};

std::string Describe(const xll::FunctionRecord& r) {
    const std::wstring name = r.FunctionName;
    const std::string type = r.Xloper12Type;
    const std::vector<DescribedArgument> args = DescriptorArguments(r.WizardDescriptor);
    const RegisteredHelps registered(r);

    std::string out = "## " + xll::Utf8FromWide(name) + "\n\n";
    const std::wstring help = r.FunctionHelp ? r.FunctionHelp : L"";
    out += help.empty() ? std::string("(no help text)") : xll::Utf8FromWide(registered.Shown(help, 0));
    out += "\n\n`" + xll::Utf8FromWide(name) + "(";
    for (size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + xll::Utf8FromWide(args[i].name);
    out += ")` · ";
    out += CategoryName(r.Category);
    out += type.find('$') != std::string::npos ? " · thread-safe" : " · not thread-safe (runs on Excel's main thread)";
    if (type.find('!') != std::string::npos) out += " · volatile";
    if (type.find('#') != std::string::npos) out += " · macro-sheet equivalent";
    if (r.MacroType == 0) out += " · hidden from the Function Wizard";
    out += " · type text `" + type + "` · export `" + r.Xloper12Name + "`";
    if (r.Xloper4Type) out += " (older form `" + std::string(r.Xloper4Name) + "`, `" + r.Xloper4Type + "`)";
    out += "\n\n";
    if (args.empty()) return out + "No arguments.\n\n";
    out += "| Argument | Kind | If omitted | Help |\n|---|---|---|---|\n";
    std::string choices;
    for (size_t i = 0; i < args.size(); ++i) {
        const DescribedArgument& a = args[i];
        out += "| `" + Cell(a.name) + "` | " + Cell(a.kind) + " | " + OmittedCell(OmittedArgument(name, a.name, a.defaultText));
        out += " | " + Cell(registered.Shown(a.help, i + 1)) + " |\n";
        const std::vector<PickChoice> picks = PickChoices(name, static_cast<int>(i), a);
        if (picks.empty()) continue;
        choices += "- `" + Cell(a.name) + "`:";
        for (size_t k = 0; k < picks.size(); ++k)
            choices += (k ? ", `" : " `") + Cell(picks[k].value) + "` \"" + Cell(picks[k].label) + "\"";
        choices += "\n";
    }
    if (!choices.empty()) out += "\nChoices the Function Arguments dialog offers:\n\n" + choices;
    for (const std::wstring& note : FunctionNotes(name)) out += "\n" + xll::Utf8FromWide(note) + "\n";
    return out + "\n";
}

// Calls `f` with each name of a list of names separated by blanks.
template <class F>
void ForEachName(std::wstring_view names, F f) {
    for (size_t p = 0; p < names.size();) {
        size_t end = names.find(L' ', p);
        if (end == std::wstring_view::npos) end = names.size();
        if (end > p) f(names.substr(p, end - p));
        p = end + 1;
    }
}

}  // namespace

bool NamesFunction(std::wstring_view names, std::wstring_view function) {
    bool named = false;
    ForEachName(names, [&](std::wstring_view name) { named = named || name == function; });
    return named;
}

std::vector<std::wstring> UnregisteredNames(std::wstring_view names) {
    std::vector<std::wstring> out;
    ForEachName(names, [&](std::wstring_view name) {
        for (const xll::FunctionRecord* r = xll::FunctionRecordList; r; r = r->Next)
            if (r->MacroType != 2 && name == r->FunctionName) return;
        out.emplace_back(name);
    });
    return out;
}

std::vector<DescribedArgument> DescriptorArguments(const std::wstring& descriptor) {
    const Field whole = DescriptorReader(descriptor).Whole();
    if (whole.items.size() != 19) throw std::runtime_error("descriptor: expected 19 fields in " + xll::Utf8FromWide(descriptor));
    std::vector<DescribedArgument> out;
    for (const Field& entry : whole.items[8].items) {
        // {0,{Name,Type,ArgFlags,Default,Help,,Dims,,[,PickList]}}
        if (entry.items.size() != 2 || entry.items[1].items.size() < 5)
            throw std::runtime_error("descriptor: malformed argument entry in " + xll::Utf8FromWide(descriptor));
        const std::vector<Field>& f = entry.items[1].items;
        DescribedArgument a{f[0].text, f[1].text, f[3].text, f[4].text, {}};
        // {a,b,{{value,label},...}} after the dims and two empty fields
        if (f.size() > 9 && f[9].items.size() == 3)
            for (const Field& item : f[9].items[2].items)
                if (item.items.size() == 2) a.pickList.push_back({item.items[0].text, item.items[1].text});
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<PickChoice> PickChoices(const std::wstring& function, int position, const DescribedArgument& argument) {
    std::vector<PickChoice> out;
    if (const xll::CXlWizExUIArgumentListCreator* list = xll::XlWizardArgumentList(function, position)) {
        const std::wstring& text = list->ListText();
        const std::wstring &items = list->ItemSeparator(), &values = list->ValueSeparator();
        for (size_t p = 0; p < text.size();) {
            size_t end = text.find(items, p);
            if (end == std::wstring::npos) end = text.size();
            const std::wstring item = text.substr(p, end - p);
            const size_t split = item.find(values);
            if (split == std::wstring::npos) out.push_back({item, L""});
            else out.push_back({item.substr(0, split), item.substr(split + values.size())});
            p = end + items.size();
        }
        return out;
    }
    return argument.pickList;
}

std::string FunctionReference() {
    std::vector<const xll::FunctionRecord*> records;
    for (const xll::FunctionRecord* r = xll::FunctionRecordList; r; r = r->Next)
        if (r->MacroType != 2) records.push_back(r);  // worksheet functions, not commands
    std::sort(records.begin(), records.end(), [](const xll::FunctionRecord* a, const xll::FunctionRecord* b) {
        const std::wstring ua = Upper(a->FunctionName), ub = Upper(b->FunctionName);
        return ua != ub ? ua < ub : std::wstring_view(a->FunctionName) < std::wstring_view(b->FunctionName);
    });
    std::string out =
        "# Function reference\n\n"
        "The " + std::to_string(records.size()) +
        " worksheet functions of the add-in as it registers them with Excel: each one's help text, its arguments "
        "with their kinds, what each one means when it is left out, the codes the Function Arguments dialog offers "
        "for it and its help text, whether Excel may call it on several calculation threads at once, and notes "
        "on what a function does that its help texts leave unsaid. An "
        "argument marked required cannot be left out; the others take the value shown when they are omitted. A help "
        "text longer than the " + std::to_string(xll::kExcelHelpTextLimit) +
        " characters Excel takes is shown as Excel shows it, up to a mark (✂) where registration cuts it. "
        "The criteria of FILTER.IFS, FILTER.SORTED, FILTER.MATCH, ASUMIFS and ACOUNTIFS are written as "
        "[Criteria](criteria.md) describes.\n\n"
        "Where a function answers otherwise than its description on purpose, its notes say so with a call and its "
        "answer; the README gathers them in [one list](../README.md#where-the-add-in-departs-from-the-functions-descriptions).\n\n"
        "This page is written by `orvandel_reference` from the module's function records; do not edit it by "
        "hand. After changing a function's description, write it again with\n\n"
        "```sh\n"
        "cmake --build build/linux --target orvandel_reference && build/linux/orvandel_reference > docs/functions.md\n"
        "```\n\n"
        "(the test `FunctionReference.IsCurrent` fails while it is out of date).\n\n";
    for (const xll::FunctionRecord* r : records) out += Describe(*r);
    return out;
}

}  // namespace reference
