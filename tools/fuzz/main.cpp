// orvandel_fuzz: calls every worksheet function the add-in registers through
// its exported entry point, as Excel would, with random arguments made from
// its registration type text, on random sheets of the stand-in. Built with
// AddressSanitizer and UndefinedBehaviorSanitizer it fails on a crash, a
// sanitizer report, a leak, an exception escaping an entry point, a call
// over the time budget, an answer past the add-in's answer budget or a call
// whose memory at its peak is far beyond its input and answer, and prints
// the call and the command that repeats it.
//
// Each call is named by (seed, function, case number): case K of function F
// is the same call on every run, so `--only F --case K` repeats a failure.
// A function that also exports an older-form entry point (its `_12` export
// written `_4`, taking XLOPER arguments) has a share of its cases made
// through that entry point instead; the case number names that choice too.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standin/excel.h"
#include "standin/module.h"
#include "toolkit/text.h"
#include "toolkit/xloper.h"
#include "tools/fuzz/arguments.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ORVANDEL_FUZZ_ASAN 1
// Aborts and leaks report like every other fault; UBSan stops at its first report.
extern "C" const char* __asan_default_options() { return "handle_abort=1:detect_leaks=1:allocator_may_return_null=0"; }
// The sanitizer's allocator reports each allocation and release to these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: orvandel_fuzz [--module PATH] [--seconds N] [--seed S] [--only NAME[,NAME...]]\n"
    "                     [--case K] [--cases N] [--budget SECONDS] [--verbose]\n"
    "  --module PATH     the add-in to load (default: Orvandel.so next to orvandel_fuzz)\n"
    "  --seconds N       how long to run (default 120); the functions take turns\n"
    "  --seed S          the run's seed (default 1); the same seed makes the same calls\n"
    "  --only NAMES      fuzzes only these worksheet functions (comma-separated)\n"
    "  --case K          runs only case K of each chosen function (to repeat a failure)\n"
    "  --cases N         stops after N cases of each function\n"
    "  --budget SECONDS  the processor time one call may take (default 20)\n"
    "  --verbose         prints every call before making it\n";

struct Options {
    std::string module;
    double seconds = 120;
    uint64_t seed = 1;
    std::vector<std::string> only;
    long long onlyCase = -1;
    long long cases = -1;
    double budget = 20;
    bool verbose = false;
};

struct Target {
    std::string name, exportName, typeText;
    std::string oldExport;  // the older-form entry point, or empty
};

// Whether a case goes through the older-form entry point: drawn after the
// call's arguments, so that the arguments are the same either way.
bool UsesOldForm(fuzz::Rng& rng, const Target& t) { return !t.oldExport.empty() && rng.OneIn(3); }

// ---------------------------------------------------------------- the call in progress

// The fuzzing runs in a child process and tells its parent, through shared
// memory, which call it is making; when the child dies (a crash, a sanitizer
// report, the watchdog) the parent names that call and how to repeat it.
struct Progress {
    std::atomic<int> active;       // 1 while a call runs
    std::atomic<int> overBudget;   // set by the watchdog
    long long caseIndex;
    char name[256];
    char typeText[256];
    char oldExport[256];
    long long callStartNs;         // the calling thread's processor time at the call's start
};
Progress* gProgress = nullptr;

// Processor time used so far by the thread whose CPU clock is `clock`.
long long CpuNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Ends the child when one call takes more processor time than the budget
// (processor time, so that a busy machine does not fail a sound call).
void Watchdog(double budgetSeconds, clockid_t callerClock, const std::atomic<bool>& done) {
    const long long budgetNs = static_cast<long long>(budgetSeconds * 1e9);
    while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (gProgress->active.load() && CpuNs(callerClock) - gProgress->callStartNs > budgetNs) {
            gProgress->overBudget = 1;
            std::_Exit(4);
        }
    }
}

void OnTerminate() {
    std::fprintf(stderr, "orvandel_fuzz: std::terminate (an exception thrown where none may be)\n");
    std::_Exit(3);
}

// ---------------------------------------------------------------- answers and memory

// What an answer takes as Excel holds it, as the add-in's budget counts it:
// 32 bytes a cell and 2 bytes a UTF-16 unit of each cell's text and its
// length unit.
int64_t ExcelBytes(const standin::Grid& g) {
    int64_t bytes = int64_t{g.rows()} * g.cols() * 32;
    standin::VisitCells(g, [&bytes](size_t, const standin::CellView& v) {
        if (v.kind == standin::Kind::Text) bytes += (static_cast<int64_t>(v.text.size()) + 1) * 2;
        return true;
    });
    return bytes;
}

// The same for a call's arguments: the arrays given, and the cells of the
// references (the values a function may read).
int64_t InputBytes(standin::Excel& excel, fuzz::Call& call) {
    int64_t bytes = 0;
    const auto area = [&](const standin::Sheet* sheet, const XLREF12& a) {
        bytes += (int64_t{a.rwLast} - a.rwFirst + 1) * (int64_t{a.colLast} - a.colFirst + 1) * 32;
        if (sheet)
            for (int c = a.colFirst; c <= a.colLast; ++c)
                bytes += static_cast<int64_t>(sheet->TextUnits(c, a.rwFirst, a.rwLast - a.rwFirst + 1)) * 2;
    };
    for (standin::Oper& arg : call.args) {
        const XLOPER12& v = *arg.get();
        switch (v.xltype & xltypeMask) {
            case xltypeMulti: {
                const size_t n = static_cast<size_t>(v.val.array.rows) * v.val.array.columns;
                bytes += static_cast<int64_t>(n) * 32;
                for (size_t i = 0; i < n; ++i)
                    if (const XLOPER12& cell = v.val.array.lparray[i]; (cell.xltype & xltypeMask) == xltypeStr)
                        bytes += (int64_t{cell.val.str[0]} + 1) * 2;
                break;
            }
            case xltypeStr: bytes += (int64_t{v.val.str[0]} + 1) * 2; break;
            case xltypeSRef: area(call.callerSheet, v.val.sref.ref); break;
            case xltypeRef:
                if (const XLMREF12* m = v.val.mref.lpmref)
                    for (int i = 0; i < m->count; ++i) area(excel.FindSheet(v.val.mref.idSheet), m->reftbl[i]);
                break;
            default: break;
        }
    }
    return bytes;
}

// A call may hold its input and its answer a few times over (copies,
// indexes, texts widened to code points), and a little more.
constexpr int64_t kMemoryFactor = 4;
constexpr int64_t kMemorySlack = int64_t{64} << 20;

#if ORVANDEL_FUZZ_ASAN
// While a call runs: the bytes allocated less those released, and the most
// of it since the call began (the rest of the fuzzer is not followed).
std::atomic<bool> gFollow{false};
std::atomic<int64_t> gHeld{0}, gPeak{0};
void OnAllocate(const volatile void*, size_t size) {
    if (!gFollow.load(std::memory_order_relaxed)) return;
    const int64_t now = gHeld.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size);
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
void OnRelease(const volatile void* p) {
    if (!gFollow.load(std::memory_order_relaxed)) return;
    gHeld.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}
#endif

// ---------------------------------------------------------------- options

std::vector<std::string> SplitNames(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        if (comma == std::string::npos) comma = s.size();
        if (comma > start) out.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "orvandel_fuzz: " << a << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--module") o.module = value();
        else if (a == "--seconds") o.seconds = std::stod(value());
        else if (a == "--seed") o.seed = std::stoull(value());
        else if (a == "--only") o.only = SplitNames(value());
        else if (a == "--case") o.onlyCase = std::stoll(value());
        else if (a == "--cases") o.cases = std::stoll(value());
        else if (a == "--budget") o.budget = std::stod(value());
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            std::cerr << "orvandel_fuzz: unknown argument " << a << "\n" << kUsage;
            std::exit(2);
        }
    }
    if (o.onlyCase >= 0 && o.only.empty()) {
        std::cerr << "orvandel_fuzz: --case goes with --only\n";
        std::exit(2);
    }
    return o;
}

std::string DefaultModule() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Orvandel.so").string();
}

// Every registered worksheet function whose type text the host can call.
std::vector<Target> Targets(const standin::Module& module, const standin::Excel& excel, const Options& o) {
    std::vector<Target> all;
    for (const standin::Registration& r : excel.Registrations()) {
        Target t{standin::Utf8(r.Text(3)), standin::Utf8(r.Text(1)), standin::Utf8(r.Text(2))};
        bool ok = false;
        fuzz::ArgumentLetters(t.typeText, ok);
        if (!ok || t.name.empty() || !module.Symbol(t.exportName)) continue;
        const size_t suffix = t.exportName.rfind("_12");
        if (suffix != std::string::npos && suffix + 3 == t.exportName.size()) {
            const std::string old = t.exportName.substr(0, suffix) + "_4";
            if (module.Symbol(old)) t.oldExport = old;
        }
        all.push_back(t);
    }
    if (o.only.empty()) return all;
    std::vector<Target> chosen;
    for (const std::string& name : o.only) {
        bool found = false;
        for (const Target& t : all)
            if (xll::EqualsNoCase(xll::WideFromUtf8(t.name), xll::WideFromUtf8(name))) {
                chosen.push_back(t);
                found = true;
            }
        if (!found) {
            std::cerr << "orvandel_fuzz: no registered function " << name << " that the host can call\n";
            std::exit(2);
        }
    }
    return chosen;
}

// Describes case `k` of a function by making the call again (on sheets of
// its own: the description names sheets, not their ids).
std::string DescribeCase(const Options& o, const Target& target, long long k) {
    standin::Excel excel;
    fuzz::Sheets sheets = fuzz::RoundSheets(excel, o.seed, k);
    fuzz::Rng rng = fuzz::CaseRng(o.seed, target.name, k);
    const fuzz::Call call = fuzz::MakeCall(rng, sheets, target.typeText);
    const bool old = UsesOldForm(rng, target);
    return target.name + fuzz::Describe(call, sheets) + (old ? " through " + target.oldExport : "");
}

void ReportCall(const Options& o, const char* what, const Target& target, long long k) {
    std::fprintf(stderr, "\norvandel_fuzz: FAILED: %s\n  call: %s\n  repeat: orvandel_fuzz --seed %llu --only %s --case %lld\n",
                 what, DescribeCase(o, target, k).c_str(), static_cast<unsigned long long>(o.seed),
                 target.name.c_str(), k);
}

// The fuzzing itself (in the child process): 0 when nothing failed.
int RunFuzz(const Options& o) {
    std::set_terminate(OnTerminate);
    standin::Excel excel;
    std::unique_ptr<standin::Module> module;
    try {
        module = standin::Module::Load(o.module.empty() ? DefaultModule() : o.module, excel);
    } catch (const std::exception& e) {
        std::cerr << "orvandel_fuzz: " << e.what() << "\n";
        return 2;
    }
    module->Open();
    const std::vector<Target> targets = Targets(*module, excel, o);
    if (targets.empty()) {
        std::cerr << "orvandel_fuzz: the module registers no function to call\n";
        return 2;
    }

#if ORVANDEL_FUZZ_ASAN
    __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnRelease);
#endif
    std::atomic<bool> done{false};
    clockid_t cpuClock{};
    pthread_getcpuclockid(pthread_self(), &cpuClock);
    std::thread watchdog(Watchdog, o.budget, cpuClock, std::cref(done));

    std::map<long long, fuzz::Sheets> rounds;  // sheets of each round, made when first needed
    auto sheetsOf = [&](long long k) -> const fuzz::Sheets& {
        const long long round = k / fuzz::kCasesPerRound;
        auto it = rounds.find(round);
        if (it == rounds.end()) it = rounds.emplace(round, fuzz::RoundSheets(excel, o.seed, k)).first;
        return it->second;
    };

    const auto deadline = Clock::now() + std::chrono::duration<double>(o.seconds);
    std::vector<long long> calls(targets.size(), 0), oldCalls(targets.size(), 0), refused(targets.size(), 0);
    int failures = 0;
    const long long first = o.onlyCase >= 0 ? o.onlyCase : 0;
    const long long last = o.onlyCase >= 0 ? o.onlyCase : o.cases >= 0 ? o.cases - 1 : -1;
    bool stop = false;
    for (long long k = first; !stop && (last < 0 || k <= last); ++k) {
        for (size_t t = 0; t < targets.size(); ++t) {
            if (o.onlyCase < 0 && Clock::now() >= deadline) {
                stop = true;
                break;
            }
            const Target& target = targets[t];
            const fuzz::Sheets& sheets = sheetsOf(k);
            fuzz::Rng rng = fuzz::CaseRng(o.seed, target.name, k);
            fuzz::Call call = fuzz::MakeCall(rng, sheets, target.typeText);
            const bool old = UsesOldForm(rng, target);
            if (o.verbose)
                std::fprintf(stderr, "case %lld: %s%s%s\n", k, target.name.c_str(), fuzz::Describe(call, sheets).c_str(),
                             old ? (" through " + target.oldExport).c_str() : "");
            call.Enter();
            [[maybe_unused]] const int64_t input = InputBytes(excel, call);  // followed under ASan only
            int64_t answer = 0;
            const standin::AnswerUse measure = [&answer](const standin::Grid& g) { answer = ExcelBytes(g); };
#if ORVANDEL_FUZZ_ASAN
            gHeld = 0;
            gPeak = 0;
            gFollow = true;
#endif
            std::snprintf(gProgress->name, sizeof gProgress->name, "%s", target.name.c_str());
            std::snprintf(gProgress->typeText, sizeof gProgress->typeText, "%s", target.typeText.c_str());
            std::snprintf(gProgress->oldExport, sizeof gProgress->oldExport, "%s", target.oldExport.c_str());
            gProgress->caseIndex = k;
            gProgress->callStartNs = CpuNs(cpuClock);
            gProgress->active = 1;
            try {
                if (old)
                    module->CallOldForm(target.name, call.args, measure);
                else
                    module->CallRegistered(target.name, call.args, measure);
#if ORVANDEL_FUZZ_ASAN
                gFollow = false;
#endif
                ++calls[t];
                if (old) ++oldCalls[t];
                gProgress->active = 0;
                char what[200] = "";
                if (answer > xll::kAnswerBudgetBytes)
                    std::snprintf(what, sizeof what, "the answer takes %lld bytes as Excel holds it, past the budget of %lld",
                                  static_cast<long long>(answer), static_cast<long long>(xll::kAnswerBudgetBytes));
#if ORVANDEL_FUZZ_ASAN
                const int64_t peak = gPeak.load(std::memory_order_relaxed);
                if (peak > kMemorySlack + kMemoryFactor * (input + answer))
                    std::snprintf(what, sizeof what,
                                  "the call held %lld MB at its peak, far beyond its input (%lld MB) and answer (%lld MB)",
                                  static_cast<long long>(peak >> 20), static_cast<long long>(input >> 20),
                                  static_cast<long long>(answer >> 20));
#endif
                if (what[0]) {
                    ReportCall(o, what, target, k);
                    ++failures;
                }
            } catch (const standin::ExportThrew& e) {
                gProgress->active = 0;
                ReportCall(o, e.what(), target, k);
                ++failures;
            } catch (const std::exception&) {
                ++refused[t];  // the host could not pass the arguments (as Excel would refuse the formula)
            }
            gProgress->active = 0;
#if ORVANDEL_FUZZ_ASAN
            gFollow = false;
#endif
            standin::Excel::ClearCaller();
            standin::Excel::SetCalculationThread(false);
        }
    }
    done = true;
    watchdog.join();

    module->Close();
#if ORVANDEL_FUZZ_ASAN
    if (__lsan_do_recoverable_leak_check()) {
        std::fprintf(stderr, "\norvandel_fuzz: FAILED: memory leaked (above); run single functions with --only to "
                             "find the one that leaks\n");
        ++failures;
    }
#endif
    long long total = 0;
    for (size_t t = 0; t < targets.size(); ++t) {
        total += calls[t];
        if (o.verbose || refused[t])
            std::fprintf(stderr, "%-20s %8lld calls%s%s\n", targets[t].name.c_str(), calls[t],
                         oldCalls[t] ? (" (" + std::to_string(oldCalls[t]) + " through " + targets[t].oldExport + ")").c_str() : "",
                         refused[t] ? (", " + std::to_string(refused[t]) + " refused by the host").c_str() : "");
    }
    std::printf("orvandel_fuzz: %lld calls of %zu functions (seed %llu): %s\n", total, targets.size(),
                static_cast<unsigned long long>(o.seed), failures ? "FAILED" : "no failure");
    std::fflush(stdout);
    // The module stays loaded: leak reports at exit then still name its code.
    static standin::Module* kept = module.release();
    (void)kept;
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = ParseOptions(argc, argv);
    void* shared = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("orvandel_fuzz: mmap");
        return 2;
    }
    gProgress = new (shared) Progress{};
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        std::perror("orvandel_fuzz: fork");
        return 2;
    }
    if (child == 0) std::exit(RunFuzz(o));

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code == 0) return 0;
    if (gProgress->active.load()) {
        char what[160];
        if (gProgress->overBudget.load())
            std::snprintf(what, sizeof what, "the call took more than its budget of %.1f s of processor time", o.budget);
        else if (WIFSIGNALED(status))
            std::snprintf(what, sizeof what, "the call ended the process with signal %d (report above)", WTERMSIG(status));
        else
            std::snprintf(what, sizeof what, "the call ended the process with exit code %d (report above)", code);
        ReportCall(o, what, Target{gProgress->name, "", gProgress->typeText, gProgress->oldExport}, gProgress->caseIndex);
    }
    return code;
}
