// The function reference: a Markdown page describing every worksheet function
// the module registers (its help text, its arguments with their kinds, what
// an omitted one means, their pick lists and help texts, and whether Excel
// may call it on several threads), written from the module's function records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace reference {

// A labelled code of an option's pick list.
struct PickChoice {
    std::wstring value, label;
};

// One argument as the Function Arguments descriptor describes it.
struct DescribedArgument {
    std::wstring name, kind, defaultText, help;
    std::vector<PickChoice> pickList;  // the descriptor's own items
};

// The arguments of a Function Arguments descriptor, in order. Throws
// std::runtime_error when the text does not follow the descriptor grammar.
std::vector<DescribedArgument> DescriptorArguments(const std::wstring& descriptor);

// What an omitted argument means: the value it takes (as a formula writes
// it) and what that does, or what happens instead; `required` when the
// function cannot do without it, `skipped` when the call answers as if it
// were not written (the later arguments moved up a place).
struct Omitted {
    std::wstring value, meaning;
    bool required = false, skipped = false;
};
Omitted OmittedArgument(const std::wstring& function, const std::wstring& argument,
                        const std::wstring& descriptorDefault);

// Whether an argument name pattern of the omitted-argument table names
// `argument`: the name itself, or with a final '#' the name followed by any
// number ("Arg#" names Arg2).
bool NamesArgument(std::wstring_view pattern, std::wstring_view argument);

// Entries of the omitted-argument table that match no registered argument,
// or name a function that is not registered (empty when the table is sound).
std::vector<std::wstring> StaleOmittedEntries();

// The notes shown below a function's arguments: what it does that its help
// texts leave unsaid (Markdown, one paragraph each).
std::vector<std::wstring> FunctionNotes(const std::wstring& function);
// Notes naming a function that is not registered (empty when they are sound).
std::vector<std::wstring> StaleNoteEntries();

// Whether a list of function names separated by blanks holds `function`.
bool NamesFunction(std::wstring_view names, std::wstring_view function);
// The names of such a list that no registered worksheet function has.
std::vector<std::wstring> UnregisteredNames(std::wstring_view names);

// The pick list offered for `argument`, argument `position` (from 0) of a
// function: the one registered with the Function Arguments dialog
// extension, else the one in its descriptor; empty when it has none.
std::vector<PickChoice> PickChoices(const std::wstring& function, int position, const DescribedArgument& argument);

// The whole page (UTF-8), the functions in alphabetical order.
std::string FunctionReference();

}  // namespace reference
