// The function reference shipped in docs/ is the one the function records
// write today, and the descriptor reading behind its argument tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/reference/reference.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the generator as CI would: this test program links test functions of
// its own into the records, the generator only the module's.
TEST(FunctionReference, IsCurrent) {
    const std::string path = std::string(ORVANDEL_SOURCE_DIR) + "/docs/functions.md";
    const std::string written = ::testing::TempDir() + "functions_" + std::to_string(getpid()) + ".md";
    ASSERT_EQ(std::system(("'" + std::string(ORVANDEL_REFERENCE_PATH) + "' >'" + written + "'").c_str()), 0);
    const std::string now = ReadFile(written);
    std::remove(written.c_str());
    EXPECT_GT(now.size(), 10000u);
    EXPECT_TRUE(ReadFile(path) == now) << path << " is out of date; write it again with\n"
                                       << "  cmake --build build/linux --target orvandel_reference && "
                                          "build/linux/orvandel_reference > docs/functions.md";
}

TEST(FunctionReference, ReadsTheArgumentsOfADescriptor) {
    const std::wstring descriptor =
        L"{F,,,Help,5,1,1,U,{{0,{Key,Value,0,,\"Text, with \\\"quotes\\\"\",,,,}},"
        L"{0,{SetID,String,224,\"L\\\"A\\\"\",Plain,,{{{,},{,}}},,,{1,1,{{1,\"a,b\"}}},{1}}}},{},2,,0,0,,,,0,0}";
    const std::vector<reference::DescribedArgument> args = reference::DescriptorArguments(descriptor);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].name, L"Key");
    EXPECT_EQ(args[0].kind, L"Value");
    EXPECT_EQ(args[0].defaultText, L"");
    EXPECT_EQ(args[0].help, L"Text, with \"quotes\"");
    EXPECT_EQ(args[1].name, L"SetID");
    EXPECT_EQ(args[1].defaultText, L"L\"A\"");
    EXPECT_EQ(args[1].help, L"Plain");
    EXPECT_TRUE(reference::DescriptorArguments(L"{F,,,{},5,1,1,U,{},{},2,,0,0,,,,0,0}").empty());
    EXPECT_THROW(reference::DescriptorArguments(L"{F,,,{},5"), std::runtime_error);
    EXPECT_THROW(reference::DescriptorArguments(L"{F,U,{}}"), std::runtime_error);
}

}  // namespace
