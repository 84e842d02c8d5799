/*
 * Decides whether a column is read as one span or per interval, and keeps coerced column blocks so
 * a column is read once per call. Read first asks Find for a held block covering the rows;
 * otherwise it coerces them and files the block. A column marked by Share keeps one block in
 * kept_, replaced by each new span. Any other column's block overwrites last_. Share must come
 * before Read for a block to be kept.
 */
#include "filter/column_reads.h"

#include <algorithm>

using xll::CXlOper;

bool ReadSpanAtOnce(const RowIntervalList& rows, int columns) {
    if (rows.Count <= 1) return true;
    const int64_t span = int64_t{rows.Back().Last} - rows.Front().First + 1;
    // E.g. intervals 0..9 and 990..999, one column: 2*256+20=532 per interval against
    // 256+1000=1256 at once, so intervals win.
    const int64_t perInterval = rows.Count * kCallbackCostInCells + rows.RowCount() * columns;
    const int64_t atOnce = kCallbackCostInCells + span * columns;
    return atOnce <= perInterval;
}

ColumnBlocks::Key ColumnBlocks::KeyOf(const CXlOper& column) {
    return {column.SheetId(), int64_t{column.FirstArea().colFirst}};
}

bool ColumnBlocks::Shared(const Key& key) const {
    return std::find(shared_.begin(), shared_.end(), key) != shared_.end();
}

void ColumnBlocks::Share(const CXlOper& column) {
    if (!column.IsRef()) return;
    const Key key = KeyOf(column);
    if (!Shared(key)) shared_.push_back(key);
}

const ColumnBlock* ColumnBlocks::Find(const CXlOper& column, int first, int last) const {
    if (!column.IsRef()) return nullptr;
    const Key key = KeyOf(column);
    const int64_t top = column.FirstArea().rwFirst;
    const auto holds = [&](const ColumnBlock* b) {
        // Rows are relative to the reference's top, so they are shifted to sheet rows before
        // comparing.
        return b && b->sheet == key.sheet && b->column == key.column && b->firstRow <= top + first &&
               top + last <= b->lastRow;
    };
    if (holds(last_.get())) return last_.get();
    for (const auto& b : kept_)
        if (holds(b.get())) return b.get();
    return nullptr;
}

const ColumnBlock* ColumnBlocks::Read(const CXlOper& column, int first, int last) {
    if (const ColumnBlock* held = Find(column, first, last)) return held;
    auto block = std::make_unique<ColumnBlock>();
    // On failure nothing held changes; the new block is discarded.
    if (ReadReferenceValues(ReferencePart(column, first, last, 0, 0), block->values) != xlretSuccess) return nullptr;
    MakeValueArrayView(block->view, block->values);
    const Key key = KeyOf(column);
    const int64_t top = column.FirstArea().rwFirst;
    block->sheet = key.sheet;
    block->column = key.column;
    block->firstRow = top + first;
    block->lastRow = top + last;
    if (!Shared(key)) {
        // Frees the previous unshared block, so pointers to it become invalid.
        last_ = std::move(block);
        return last_.get();
    }
    // One block per shared column: a new span replaces the one held.
    std::erase_if(kept_, [&](const auto& b) { return b->sheet == key.sheet && b->column == key.column; });
    kept_.push_back(std::move(block));
    return kept_.back().get();
}
