// The add-in's life cycle as Excel drives it, run under Wine with the built
// Orvandel.xll: opened, called from calculation threads that live long and
// from threads ended and made while calling, closed (xlAutoClose and
// xlAutoRemove, as an untick does) and opened again, answering the same
// throughout; then unloaded, after which the program must end of itself (the
// script running it gives it a time limit). Then the .xll is loaded and
// unloaded many times, and the process's private memory may grow by no more
// than a few kilobytes a cycle.
//   windows_life_cycle_test.exe [path of Orvandel.xll]
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "standin/excel.h"
#include "standin/formula.h"
#include "standin/module.h"

namespace {

using standin::Excel;
using standin::Module;
using standin::Oper;
using standin::Reading;

int gFailed = 0;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++gFailed;
    std::printf("FAILED: %s\n", what.c_str());
}

// Calls that allocate per-thread objects: regular expressions, wildcards,
// collation, and answers handed back through the return slots.
const char* const kCalls[] = {
    R"(Rgx.ISLIKE("abc", "a.c"))",
    R"x(Rgx.SUBSTITUTE("xy12zw345 ab😀b", "(\d+)|(b)", "[$&]"))x",
    R"(Rgx.MID("xy12zw345", "\d+", 0))",
    R"(GROUPS("ab123cd", 0, 0, "[a-c]{1,3}."))",
    R"(Rgx.COUNTIF({"abc","xabc","ABC"}, "abc"))",
    R"(ISLIKE2({"apple","pear","École"}, "A*"))",
    R"(COMPARE("co-op", "coop"))",
    R"(COUNTDISTINCTS({"école";"ÉCOLE";"Ecole"}))",
    R"(VSTACK(, {1,2;3,4}, {"x","y"}))",
    R"(REVERSE.TEXT("abcdÉ"))",
};

struct Call {
    std::string name;
    std::vector<Oper> args;
};

std::vector<Call> Prepare(Excel& excel) {
    std::vector<Call> calls;
    for (const char* formula : kCalls) {
        standin::ParsedCall parsed = standin::ParseCall(formula);
        Call c{parsed.name, {}};
        for (const standin::ParsedArg& a : parsed.args) c.args.push_back(standin::ToOper(a, excel, "Calc"));
        calls.push_back(std::move(c));
    }
    return calls;
}

bool Same(const Reading& a, const Reading& b) {
    if (a.rows != b.rows || a.cols != b.cols || a.cells.size() != b.cells.size()) return false;
    for (size_t i = 0; i < a.cells.size(); ++i) {
        const standin::Value &x = a.cells[i], &y = b.cells[i];
        if (x.kind != y.kind || x.text != y.text || x.b != y.b || x.err != y.err || x.num != y.num) return false;
    }
    return true;
}

// Every call from `threads` threads at once, each `rounds` times, against the answers alone.
void CallOnThreads(Module& module, const std::vector<Call>& calls, const std::vector<Reading>& alone, int threads,
                   int rounds, std::atomic<int>& wrong) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            Excel::SetCalculationThread(true);
            for (int r = 0; r < rounds; ++r)
                for (size_t i = 0; i < calls.size(); ++i)
                    if (!Same(module.CallRegistered(calls[i].name, calls[i].args), alone[i])) ++wrong;
        });
    for (std::thread& t : pool) t.join();
}

void DriveLifeCycle(const std::string& path) {
    Excel excel;
    excel.AddSheet(L"Book1", L"Calc");
    std::unique_ptr<Module> module = Module::Load(path, excel);
    Check(module->Open() == 1, "xlAutoOpen");
    const std::vector<Call> calls = Prepare(excel);
    std::vector<Reading> alone;
    for (const Call& c : calls) alone.push_back(module->CallRegistered(c.name, c.args));

    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    // Four long-lived calculation threads, calling until the end ...
    std::vector<std::thread> longLived;
    for (int t = 0; t < 4; ++t)
        longLived.emplace_back([&] {
            Excel::SetCalculationThread(true);
            while (!stop)
                for (size_t i = 0; i < calls.size(); ++i)
                    if (!Same(module->CallRegistered(calls[i].name, calls[i].args), alone[i])) ++wrong;
        });
    // ... while others are ended and made, two at a time.
    for (int swap = 0; swap < 20; ++swap) CallOnThreads(*module, calls, alone, 2, 3, wrong);
    stop = true;
    for (std::thread& t : longLived) t.join();
    Check(wrong == 0, std::to_string(wrong.load()) + " threaded answers differ from the answers alone");

    // An untick and a tick: closed, opened again, the same answers on new threads.
    module->Close();
    Check(module->Open() == 1, "xlAutoOpen after a close");
    wrong = 0;
    CallOnThreads(*module, calls, alone, 8, 2, wrong);
    Check(wrong == 0, std::to_string(wrong.load()) + " answers differ after the reopening");
    for (size_t i = 0; i < calls.size(); ++i)
        Check(Same(module->CallRegistered(calls[i].name, calls[i].args), alone[i]), calls[i].name + " after reopening");
    module.reset();  // closed and unloaded
    // Unloaded for real: nothing of it (such as a thread-exit destructor
    // still registered for a thread) holds it in the process.
    const std::string file = path.substr(path.find_last_of("/\\") + 1);
    Check(GetModuleHandleA(file.c_str()) == nullptr, file + " is still loaded after FreeLibrary");
    std::printf("life cycle: %d calls on threads, closed and reopened, unloaded\n",
                static_cast<int>(calls.size()) * (20 * 2 * 3 + 8 * 2));
}

// Committed private memory of the process (heaps included), from its
// address space; Wine's process counters do not report it.
size_t PrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < at) break;
    }
    return total;
}

// Loads and unloads the .xll `cycles` times (process attach and detach
// only, or with xlAutoOpen, a call on a thread of its own and the close);
// answers the growth of private memory per cycle, in bytes.
double GrowthPerCycle(const std::string& path, int cycles, bool open) {
    auto cycle = [&] {
        Excel excel;  // a new one each time: Excel's own records of the cycle go with it
        excel.AddSheet(L"Book1", L"Calc");
        std::unique_ptr<Module> module = Module::Load(path, excel);
        if (!open) return;
        module->Open();
        const std::vector<Call> calls = Prepare(excel);
        std::thread([&] {
            Excel::SetCalculationThread(true);
            for (const Call& c : calls) module->CallRegistered(c.name, c.args);
        }).join();
        for (const Call& c : calls) module->CallRegistered(c.name, c.args);
    };
    for (int i = 0; i < 5; ++i) cycle();  // the host's own first allocations
    const size_t before = PrivateBytes();
    for (int i = 0; i < cycles; ++i) cycle();
    const size_t after = PrivateBytes();
    std::printf("  private bytes %zu before, %zu after %d cycles\n", before, after, cycles);
    return (static_cast<double>(after) - static_cast<double>(before)) / cycles;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "Orvandel.xll";
    try {
        DriveLifeCycle(path);
        for (bool open : {false, true}) {
            const double growth = GrowthPerCycle(path, open ? 20 : 100, open);
            std::printf("load and unload%s: %.1f KB kept per cycle\n", open ? " with open, calls and close" : "",
                        growth / 1024);
            Check(growth < 8 * 1024, "memory kept by each load and unload");
        }
    } catch (const std::exception& e) {
        Check(false, e.what());
    }
    std::printf("%s\n", gFailed ? "life cycle: FAILED" : "life cycle: all passed");
    std::fflush(stdout);
    return gFailed ? 1 : 0;
}
