// The add-in's life cycle as Excel drives it, run under Wine with the built
// Orvandel.xll: opened, called from calculation threads that live long and
// from threads ended and made while calling, closed (xlAutoClose and
// xlAutoRemove, as an untick does) and opened again, answering the same
// throughout; then unloaded, after which the program must end of itself (the
// script running it gives it a time limit). Then the .xll is loaded and
// unloaded many times: after each FreeLibrary the module must be gone (a
// module still loaded is loaded once and keeps nothing more however often it
// is "loaded" again), and the cycles may keep no thread-storage slot and no
// more than a few bytes of heap each.
//   windows_life_cycle_test.exe [path of Orvandel.xll]
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "standin/excel.h"
#include "standin/formula.h"
#include "standin/module.h"
#include "toolkit/text.h"

namespace {

using standin::Excel;
using standin::Module;
using standin::Oper;
using standin::Reading;

int gFailed = 0;

// Heap bytes a cycle may keep: less than any block the module could leave
// behind each time (a lock of the runtime's thread library is 24), with room
// for a few one-off blocks over the cycles.
constexpr double kKeptBytesPerCycle = 16;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++gFailed;
    std::printf("FAILED: %s\n", what.c_str());
}

// Calls that allocate per-thread objects: regular expressions, wildcards,
// collation, and answers handed back through the return slots; and one that
// takes the stores' lock.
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
    R"(SETMEM({1,"a"}, "cycle"))",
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

// Calls come from Calc!A1 (SETMEM keeps its value for the calling cell), on
// a calculation thread or on Excel's main thread.
void CallFromCalc(bool calculationThread) {
    Excel::SetCalculationThread(calculationThread);
    Excel::SetCaller(*Excel::Current()->FindSheet(L"Calc"), 0, 0, 0, 0);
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
            CallFromCalc(true);
            for (int r = 0; r < rounds; ++r)
                for (size_t i = 0; i < calls.size(); ++i)
                    if (!Same(module.CallRegistered(calls[i].name, calls[i].args), alone[i])) ++wrong;
        });
    for (std::thread& t : pool) t.join();
}

std::wstring AbsolutePath(const std::string& path) {
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(xll::WideFromUtf8(path).c_str(), MAX_PATH, full, nullptr);
    return n && n < MAX_PATH ? std::wstring(full, n) : std::wstring();
}

// True when nothing of the module loaded at `base` is left: its handle is
// not found by its path and its image is no longer mapped there.
bool Unloaded(const std::wstring& fullPath, const void* base) {
    if (GetModuleHandleW(fullPath.c_str())) return false;
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(base, &info, sizeof info) != sizeof info || info.Type != MEM_IMAGE ||
           info.AllocationBase != base;
}

void DriveLifeCycle(const std::string& path) {
    Excel excel;
    excel.AddSheet(L"Book1", L"Calc");
    CallFromCalc(false);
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
            CallFromCalc(true);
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
    const std::wstring fullPath = AbsolutePath(path);
    const void* base = GetModuleHandleW(fullPath.c_str());
    module.reset();  // closed and unloaded
    // Unloaded for real: nothing of it (such as a thread-exit destructor
    // still registered for a thread) holds it in the process.
    Check(base && Unloaded(fullPath, base), path + " is still loaded after FreeLibrary");
    std::printf("life cycle: %d calls on threads, closed and reopened, unloaded\n",
                static_cast<int>(calls.size()) * (20 * 2 * 3 + 8 * 2));
}

// Bytes the process's heaps hand out (the add-in's allocations and the
// runtime's, through msvcrt, and the system's own), counted block by block:
// unlike committed pages, which a heap keeps after its blocks are freed,
// this sees a block kept by each cycle however much room earlier cycles left.
size_t HeapBytesInUse() {
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    size_t total = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

// The lowest thread-storage index free: the process has 1,088 in all, and
// one a module takes and never gives back is lost until the process ends.
DWORD LowestFreeThreadSlot() {
    const DWORD slot = TlsAlloc();
    if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
    return slot;
}

struct Growth {
    double heapBytes = 0;  // per cycle, the host's own taken off
    double slots = 0;      // thread-storage indexes per cycle
    int kept = 0;          // cycles after which the module stayed loaded
};

// Loads and unloads the .xll `cycles` times (process attach and detach
// only, or with xlAutoOpen, the calls on a thread of its own and on this
// one, and the close),
// checking after each that the module is gone; answers what each cycle kept.
// The stand-in's own Excel objects keep a little each in this build (the
// runtime's lock of their sheet list is never freed): as many are made and
// dropped alone, and what they keep is taken off.
Growth GrowthPerCycle(const std::string& path, int cycles, bool open) {
    const std::wstring fullPath = AbsolutePath(path);
    Growth growth;
    auto cycle = [&](bool load) {
        Excel excel;  // a new one each time: Excel's own records of the cycle go with it
        excel.AddSheet(L"Book1", L"Calc");
        if (!load) return;
        const void* base = nullptr;
        {
            std::unique_ptr<Module> module = Module::Load(path, excel);
            base = GetModuleHandleW(fullPath.c_str());
            if (open) {
                CallFromCalc(false);
                module->Open();
                const std::vector<Call> calls = Prepare(excel);
                std::thread([&] {
                    CallFromCalc(true);
                    for (const Call& c : calls) module->CallRegistered(c.name, c.args);
                }).join();
                // ... and on this thread, which lives on after the unload as
                // Excel's do, with a store export as VBA calls it.
                for (const Call& c : calls) module->CallRegistered(c.name, c.args);
                if (auto count = reinterpret_cast<int32_t (*)()>(module->Symbol("Get_RowIDLong_Count"))) count();
            }
        }
        if (!base || !Unloaded(fullPath, base)) ++growth.kept;
    };
    for (int i = 0; i < 5; ++i) cycle(true);  // the host's own first allocations
    growth.kept = 0;
    const size_t hostBefore = HeapBytesInUse();
    for (int i = 0; i < cycles; ++i) cycle(false);
    const size_t hostAfter = HeapBytesInUse();
    const size_t before = HeapBytesInUse();
    const DWORD slotBefore = LowestFreeThreadSlot();
    for (int i = 0; i < cycles; ++i) cycle(true);
    const size_t after = HeapBytesInUse();
    const DWORD slotAfter = LowestFreeThreadSlot();
    std::printf("  heap bytes in use: %zu before, %zu after %d cycles (the host alone %zu, then %zu); "
                "lowest free thread slot %lu, then %lu\n",
                before, after, cycles, hostBefore, hostAfter, static_cast<unsigned long>(slotBefore),
                static_cast<unsigned long>(slotAfter));
    growth.heapBytes = ((static_cast<double>(after) - static_cast<double>(before)) -
                        (static_cast<double>(hostAfter) - static_cast<double>(hostBefore))) /
                       cycles;
    growth.slots = (static_cast<double>(slotAfter) - static_cast<double>(slotBefore)) / cycles;
    return growth;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "Orvandel.xll";
    try {
        DriveLifeCycle(path);
        for (bool open : {false, true}) {
            const int cycles = open ? 20 : 100;
            const Growth growth = GrowthPerCycle(path, cycles, open);
            std::printf("load and unload%s: %.0f heap bytes and %.2f thread slots kept per cycle\n",
                        open ? " with open, calls and close" : "", growth.heapBytes, growth.slots);
            Check(growth.kept == 0, std::to_string(growth.kept) + " of " + std::to_string(cycles) +
                                        " loads left the module loaded after FreeLibrary");
            Check(growth.heapBytes < kKeptBytesPerCycle, "heap memory kept by each load and unload");
            Check(growth.slots == 0, "thread slots kept by each load and unload");
        }
    } catch (const std::exception& e) {
        Check(false, e.what());
    }
    std::printf("%s\n", gFailed ? "life cycle: FAILED" : "life cycle: all passed");
    std::fflush(stdout);
    return gFailed ? 1 : 0;
}
