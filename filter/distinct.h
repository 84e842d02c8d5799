// The distinct items or rows of a table: each cell (or row) becomes a key,
// the cells the Ignore option names are skipped, and equal keys gather in one
// entry with its first position, its count and an optional sum.
#pragma once

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "filter/criteria.h"
#include "toolkit/xloper.h"

// The Ignore option's flags; only 1 to 7 select any.
enum IgnoreFlags : int {
    IgnoreErrors = 1,  // error cells
    IgnoreBlanks = 2,  // empty cells and texts of length 0
    IgnoreZeros = 4,   // numbers equal to 0
};

// One cell as a key. Kinds in key order; a skipped cell of a row key has no
// value and sorts before every value. An empty cell is the empty text. A
// text is its id among the call's texts (folded first when case is ignored);
// an error keeps its code, so errors are never texts.
struct ItemKey {
    enum Kind : uint8_t { Skipped, Number, Text, Logical, Error };
    Kind kind = Skipped;
    uint64_t payload = 0;  // a number's bits, a text id, 0/1, an error code
    bool operator==(const ItemKey&) const = default;
};

struct DistinctEntry {
    int Row = 0;       // data row of the occurrence shown (rows: the last one)
    int Column = 0;    // data column of the occurrence shown (0 for rows)
    int Index = 0;     // order of first appearance among the keys
    double Count = 0;  // occurrences
    double Sum = 0;    // sum of the numeric companion cells (rows only)
    double Numbers = 0;  // how many companion cells were numbers
};

// The keys of one call and their entries, hashed. Keys are `width` item keys
// each (1 for items).
class DistinctKeyMap {
public:
    DistinctKeyMap() : index_(0, Hash{this}, Equal{this}) {}
    DistinctKeyMap(const DistinctKeyMap&) = delete;
    DistinctKeyMap& operator=(const DistinctKeyMap&) = delete;

    // Empties the map for keys of `width` item keys, texts compared with or
    // without letter case.
    void Reset(int width, bool caseSensitive);

    // The key of one cell; texts are interned (texts of the data are not
    // copied unless folded, so the data must outlive the map).
    ItemKey MakeItemKey(const XLOPER12& cell);
    // The entry of `key`, added (zeroed, Index not set) when new.
    DistinctEntry& FindOrAdd(std::span<const ItemKey> key, bool& added);

    int Size() const { return static_cast<int>(entries_.size()); }
    DistinctEntry& Entry(int i) { return entries_[i]; }
    const DistinctEntry& Entry(int i) const { return entries_[i]; }
    std::span<const ItemKey> Key(int i) const { return {keys_.data() + static_cast<size_t>(i) * width_, width_}; }
    // The entries in key order: by kind, numbers by value, texts shorter
    // first and then by code unit, logicals and errors by value; row keys
    // cell by cell.
    std::vector<int> EntriesInKeyOrder() const;

private:
    struct Probe {
        std::span<const ItemKey> key;
        size_t hash;
    };
    struct Hash {
        using is_transparent = void;
        const DistinctKeyMap* map;
        size_t operator()(uint32_t i) const { return map->hashes_[i]; }
        size_t operator()(const Probe& p) const { return p.hash; }
    };
    struct Equal {
        using is_transparent = void;
        const DistinctKeyMap* map;
        bool operator()(uint32_t a, uint32_t b) const { return a == b; }
        bool operator()(const Probe& p, uint32_t i) const;
        bool operator()(uint32_t i, const Probe& p) const { return (*this)(p, i); }
    };
    struct TextHash {
        size_t operator()(xll::XStringView s) const { return std::hash<xll::XStringView>()(s); }
    };
    int CompareItems(const ItemKey& a, const ItemKey& b) const;

    size_t width_ = 1;
    bool caseSensitive_ = false;
    std::vector<ItemKey> keys_;  // entry i's key at [i * width, (i + 1) * width)
    std::vector<size_t> hashes_;
    std::vector<DistinctEntry> entries_;
    boost::unordered_flat_set<uint32_t, Hash, Equal> index_;
    boost::unordered_flat_map<xll::XStringView, uint32_t, TextHash> textIds_;
    std::vector<xll::XStringView> texts_;  // by id
    std::deque<std::basic_string<XCHAR>> folded_;  // storage of folded texts
    std::basic_string<XCHAR> buffer_;
};

// Gathers the distinct keys of rows x cols of `values` (a value array or a
// single value) into `map`: items cell by cell, or whole rows with `byRows`.
// With `withSum`, the number in `companion` (a column of values) beside each
// row adds to its entry's Sum. `counted` receives the number of items or
// rows not skipped. Returns the number of distinct keys.
int CollectDistinctKeys(const xll::CXlOper& values, const xll::CXlOper* companion, int ignore, int rows, int cols,
                        bool byRows, bool caseSensitive, DistinctKeyMap& map, bool withSum, int& counted);
