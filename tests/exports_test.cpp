// The built module exports every hook, every record's entry point, and no
// entry point without a record.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "toolkit/records.h"

namespace {

std::set<std::string> ModuleExports() {
    std::set<std::string> names;
    std::string cmd = std::string("nm -D --defined-only '") + ORVANDEL_MODULE_PATH + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return names;
    char line[4096];
    while (fgets(line, sizeof line, p)) {
        char addr[64], type[8], name[4000];
        if (sscanf(line, "%63s %7s %3999s", addr, type, name) == 3 && std::string(type) == "T" && name[0] != '_')
            names.insert(name);
    }
    pclose(p);
    return names;
}

bool IsTestRecord(const std::string& exportName) {
    return exportName.rfind("TEST_", 0) == 0 || exportName.rfind("BENCH_", 0) == 0;
}

bool IsEntryPointName(const std::string& n) {
    return (n.size() > 3 && n.compare(n.size() - 3, 3, "_12") == 0) ||
           (n.size() > 2 && n.compare(n.size() - 2, 2, "_4") == 0);
}

TEST(ModuleExports, HooksAndEveryRecordAreExported) {
    std::set<std::string> exported = ModuleExports();
    ASSERT_FALSE(exported.empty()) << "could not read " << ORVANDEL_MODULE_PATH;
    for (const char* hook :
         {"xlAutoOpen", "xlAutoClose", "xlAutoAdd", "xlAutoRemove", "xlAutoFree12", "xlAutoFree", "xlAddInManagerInfo12",
          "xlAddInManagerInfo", "SetExcel12EntryPt", "xlCheckInstance", "RibbonCallback_12", "RibbonCallback_4",
          "CXllComImpl_OnCalculate", "CXllComImpl_OnSheetActivate", "CXllComImpl_OnSheetDeactivate",
          "CXlApp_ObserverEventHandler12", "CXlApp_ObserverEventHandler4", "l64BitExe"})
        EXPECT_TRUE(exported.count(hook)) << hook;

    // Build the definitions (process attach) so the toolkit's own record is linked too.
    std::set<std::string> recorded = {"RibbonCallback_12", "RibbonCallback_4"};
    for (xll::FunctionRecord* r = xll::FunctionRecordList; r; r = r->Next) {
        std::string e12 = r->Xloper12Name, e4 = r->Xloper4Name ? r->Xloper4Name : "0";
        if (IsTestRecord(e12)) continue;
        recorded.insert(e12);
        EXPECT_TRUE(exported.count(e12)) << e12 << " has a record but is not exported";
        if (e4 != "0") {
            recorded.insert(e4);
            EXPECT_TRUE(exported.count(e4)) << e4 << " has a record but is not exported";
        }
    }
    for (const std::string& name : exported) {
        if (IsEntryPointName(name)) {
            EXPECT_TRUE(recorded.count(name)) << name << " is exported without a record";
        }
    }
}

}  // namespace
