// Random worksheet calls for the fuzzer and the thread tests: random sheets
// in the stand-in, and arguments made from a function's registration type
// text (Q: values of every kind, arrays, references the host turns into
// values; U: references of every shape, or values), with a calling cell of
// any shape or none. Everything is drawn from a seeded generator, so a seed
// names one call exactly.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "standin/excel.h"
#include "standin/oper.h"

namespace fuzz {

class Rng {
public:
    explicit Rng(uint64_t seed) : engine_(seed) {}
    uint64_t Next() { return engine_(); }
    // 0 .. n-1 (n > 0).
    int Below(int n) { return static_cast<int>(engine_() % static_cast<uint64_t>(n)); }
    // lo .. hi inclusive.
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool OneIn(int n) { return Below(n) == 0; }
    double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    template <class T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(static_cast<int>(N))];
    }

private:
    std::mt19937_64 engine_;
};

// Mixes values into one seed (splitmix64 steps).
uint64_t Mix(uint64_t a, uint64_t b);
uint64_t HashName(std::string_view name);

// The argument letters of a type text ("UQUJC%$" -> U Q U J C), or empty
// with `ok` false when a letter is one the host cannot pass.
std::vector<char> ArgumentLetters(std::string_view typeText, bool& ok);

// A few sheets filled at random: a data table with a header row, a wide or
// long one, an empty sheet, a sheet of another workbook and at times one
// with cells at the far edge of the grid. `book` names their workbook, so
// sheets of different rounds never share a name.
struct Sheets {
    std::vector<const standin::Sheet*> all;
};
Sheets MakeSheets(standin::Excel& excel, uint64_t seed, const std::wstring& book, bool large = true);

// A run calls each function case by case (0, 1, ...), on a fresh set of
// sheets every kCasesPerRound cases. Case k of a function in a run with a
// seed is drawn from CaseRng on RoundSheets, so it can be made again alone.
inline constexpr long long kCasesPerRound = 32;
Sheets RoundSheets(standin::Excel& excel, uint64_t seed, long long k);
Rng CaseRng(uint64_t seed, std::string_view name, long long k);

// One call: its arguments and its calling cell.
struct Call {
    std::vector<standin::Oper> args;
    bool hasCaller = false;
    const standin::Sheet* callerSheet = nullptr;
    standin::Area caller{};
    bool calculationThread = false;

    // Makes this call's calling cell (and thread kind) the current thread's.
    void Enter() const;
};

// A random call of a function with type text `typeText`. With `large`
// false its arrays, references and calling range stay modest (no whole sheet,
// no array or calling range of thousands of cells), for many calls at once.
Call MakeCall(Rng& rng, const Sheets& sheets, std::string_view typeText, bool large = true);

// A short text of a call for failure reports: each argument's kind, size and
// the start of its texts.
std::string Describe(const Call& call, const Sheets& sheets);

// The texts the sheets use as headers and keys, for arguments that name
// columns or look keys up.
const std::vector<std::u16string>& Words();

}  // namespace fuzz
