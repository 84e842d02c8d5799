// Per-thread objects in the Windows build, run under Wine: an object kept
// through xll::PerThread is destroyed whole when its thread ends, in a
// program and in a DLL (the add-in's case), and at the DLL's unload for a
// thread still running. With --plain, a plain thread_local of the same type
// shows what the runtime does instead: its emulated thread storage frees the
// object's block before the destructor runs, which then finds the marker
// overwritten (or the program crashes).
//
// Built twice from this file: as the program, and with
// THREAD_OBJECTS_MODULE as the DLL it loads.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/per_thread.h"

namespace {

// What the destructors saw: how many ran, and how many found their object whole.
struct Report {
    std::atomic<int> destroyed{0};
    std::atomic<int> intact{0};
};

// Every Probe destroyed in this module, and those whose marker was whole.
std::atomic<int> gEveryDestroyed{0}, gEveryMarkerWhole{0};

constexpr char kMarker[24] = "per-thread object here!";

// Long enough to live on the heap.
std::u32string Text() { return std::u32string(40, U'\x1F600'); }

struct Probe {
    char marker[24];
    std::u32string text;
    Report* report = nullptr;

    Probe() { std::memcpy(marker, kMarker, sizeof marker); }
    ~Probe() {
        const bool markerWhole = std::memcmp(marker, kMarker, sizeof marker) == 0;
        ++gEveryDestroyed;
        if (markerWhole) ++gEveryMarkerWhole;
        if (!markerWhole || !report) return;  // a broken object's pointers are not followed
        ++report->destroyed;
        if (text == Text()) ++report->intact;
    }
    void Touch(Report* r) {
        report = r;
        text = Text();
    }
};

constinit xll::PerThread<Probe> tProbe;

}  // namespace

#if defined(THREAD_OBJECTS_MODULE)

extern "C" __declspec(dllexport) void TouchProbe(Report* report) { tProbe->Touch(report); }

#else

namespace {

Report gPlainReport;
thread_local Probe tPlainProbe;  // the form the add-in no longer uses

int gFailed = 0;

void Expect(const char* what, const Report& r, int threads) {
    const bool ok = r.destroyed == threads && r.intact == threads;
    if (!ok) ++gFailed;
    std::printf("%s: %s: %d of %d destroyed, %d whole\n", ok ? "ok" : "FAILED", what, r.destroyed.load(), threads,
                r.intact.load());
}

// Runs `touch` on `threads` threads at once, each then ending.
template <class Touch>
void OnThreads(int threads, Touch touch) {
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(touch);
    for (std::thread& t : pool) t.join();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--plain") == 0) {
        std::thread([] { tPlainProbe.Touch(&gPlainReport); }).join();
        std::printf("plain thread_local: %d of 1 destroyed, marker whole in %d, object whole in %d\n",
                    gEveryDestroyed.load(), gEveryMarkerWhole.load(), gPlainReport.intact.load());
        return gPlainReport.intact == 1 ? 0 : 1;
    }
    for (int threads : {1, 8}) {
        Report r;
        OnThreads(threads, [&] { tProbe->Touch(&r); });
        Expect(threads == 1 ? "program, one thread ended" : "program, 8 threads ended", r, threads);
    }

    HMODULE module = LoadLibraryW(L"thread_objects_module.dll");
    auto touch = module ? reinterpret_cast<void (*)(Report*)>(reinterpret_cast<void*>(GetProcAddress(module, "TouchProbe")))
                        : nullptr;
    if (!touch) {
        std::printf("FAILED: thread_objects_module.dll not loaded\n");
        return 1;
    }
    {
        Report r;
        OnThreads(8, [&] { touch(&r); });
        Expect("DLL, 8 threads ended", r, 8);
    }
    {
        // A thread that keeps running past the unload: its object goes with the DLL.
        Report r;
        HANDLE touched = CreateEventW(nullptr, TRUE, FALSE, nullptr), unloaded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread running([&] {
            touch(&r);
            SetEvent(touched);
            WaitForSingleObject(unloaded, INFINITE);
        });
        WaitForSingleObject(touched, INFINITE);
        touch(&r);  // and the unloading thread's own
        FreeLibrary(module);
        Expect("DLL unloaded, its thread and one still running", r, 2);
        SetEvent(unloaded);
        running.join();
        CloseHandle(touched);
        CloseHandle(unloaded);
    }
    std::printf("%s\n", gFailed ? "thread objects: FAILED" : "thread objects: all passed");
    return gFailed ? 1 : 0;
}

#endif
