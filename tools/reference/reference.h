// The function reference: a Markdown page describing every worksheet function
// the module registers (its help text, its arguments with their kinds,
// defaults and help texts, and whether Excel may call it on several threads),
// written from the module's function records.
#pragma once

#include <string>
#include <vector>

namespace reference {

// One argument as the Function Arguments descriptor describes it.
struct DescribedArgument {
    std::wstring name, kind, defaultText, help;
};

// The arguments of a Function Arguments descriptor, in order. Throws
// std::runtime_error when the text does not follow the descriptor grammar.
std::vector<DescribedArgument> DescriptorArguments(const std::wstring& descriptor);

// The whole page (UTF-8), the functions in alphabetical order.
std::string FunctionReference();

}  // namespace reference
