// The distinct items or rows of a table: each cell (or row) becomes a key,
// the cells the Ignore option names are skipped, and equal keys gather in one
// entry with its first position, its count and an optional sum.
#pragma once

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <memory>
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

struct DistinctEntry {
    int Row = 0;       // data row of the occurrence shown (rows: the last one)
    int Column = 0;    // data column of the occurrence shown (0 for rows)
    int Index = 0;     // order of first appearance among the keys
    double Count = 0;  // occurrences
    double Sum = 0;    // sum of the numeric companion cells (rows only)
    double Numbers = 0;  // how many companion cells were numbers
};

// The keys of one call and their entries. Each item or row becomes one key,
// a run of UTF-16 units written once into an arena (texts folded there when
// case is ignored), or, for a single text compared with case, the cell's own
// length-prefixed text; each key is hashed once and counted in a flat map of
// key views. Cells in a key: an empty cell is the empty text; a skipped cell
// of a row key has no value and sorts before every value; errors keep their
// code, so an error is never a text.
class DistinctKeyMap {
public:
    DistinctKeyMap() = default;
    DistinctKeyMap(const DistinctKeyMap&) = delete;
    DistinctKeyMap& operator=(const DistinctKeyMap&) = delete;

    // Empties the map for keys of `width` cells, texts compared with or
    // without letter case.
    void Reset(int width, bool caseSensitive);

    // The entry of one cell's key (items); `added` tells whether it is new
    // (zeroed, Index not set). Texts of the data are not copied unless folded,
    // so the data must outlive the map.
    DistinctEntry& FindOrAddItem(const XLOPER12& cell, bool& added);
    // A row key is built cell by cell, then found or added (or dropped).
    void AppendCell(const XLOPER12& cell);
    void AppendSkipped();
    DistinctEntry& FindOrAddRow(bool& added);
    void DropRow() { used_ = keyStart_; }

    int Size() const { return static_cast<int>(entries_.size()); }
    DistinctEntry& Entry(int i) { return entries_[i]; }
    const DistinctEntry& Entry(int i) const { return entries_[i]; }
    // The entries in key order: by kind (skipped, number, text, logical,
    // error), numbers by value, texts shorter first and then by code unit,
    // logicals and errors by value; row keys cell by cell.
    std::vector<int> EntriesInKeyOrder() const;

private:
    // A key: its units and their hash, computed once.
    struct Key {
        const XCHAR* data;
        size_t size;
        size_t hash;
    };
    struct KeyHash {
        using is_avalanching = void;
        size_t operator()(const Key& k) const { return k.hash; }
    };
    struct KeyEqual {
        bool operator()(const Key& a, const Key& b) const;
    };
    XCHAR* Room(size_t units);
    DistinctEntry& FindOrAdd(const XCHAR* data, size_t size, bool& added);
    int CompareKeys(const Key& a, const Key& b) const;

    bool tagged_ = false;  // keys of several cells, each tagged
    bool caseSensitive_ = false;
    // The arena: blocks of units; the key being built starts at keyStart_ of
    // the last block and ends at used_.
    std::vector<std::unique_ptr<XCHAR[]>> blocks_;
    size_t capacity_ = 0, used_ = 0, keyStart_ = 0;
    std::vector<DistinctEntry> entries_;
    boost::unordered_flat_map<Key, uint32_t, KeyHash, KeyEqual> index_;
};

// Gathers the distinct keys of rows x cols of `values` (a value array or a
// single value) into `map`: items cell by cell, or whole rows with `byRows`.
// With `withSum`, the number in `companion` (a column of values) beside each
// row adds to its entry's Sum. `counted` receives the number of items or
// rows not skipped. Returns the number of distinct keys.
int CollectDistinctKeys(const xll::CXlOper& values, const xll::CXlOper* companion, int ignore, int rows, int cols,
                        bool byRows, bool caseSensitive, DistinctKeyMap& map, bool withSum, int& counted);
