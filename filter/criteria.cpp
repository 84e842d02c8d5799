#include "filter/criteria.h"

#include "toolkit/host.h"

void MakeValueArrayView(ValueArrayView& out, const xll::CXlOper& value) {
    const XLOPER12& raw = value.Raw();
    switch (value.Type()) {
        case xltypeMulti:
            out = {&raw, raw.val.array.lparray, static_cast<int>(raw.val.array.columns),
                   static_cast<int>(raw.val.array.rows)};
            return;
        case xltypeNum:
        case xltypeStr:
        case xltypeBool:
        case xltypeErr:
        case xltypeNil:
            out = {&raw, &raw, 1, 1};
            return;
        default:
            throw xll::CXlRuntimeException(L"Runtime error - target must contain a value type");
    }
}

xll::CXlOper GetCriterionColumn(const xll::CXlOper& range, const CriterionRecord& record, const xll::CXlOper* columns) {
    if (record.Kind == CriterionColumnKind::DataColumn) {
        int rows = 0, cols = 0;
        range.GetDims(rows, cols);
        return ReferencePart(range, 0, rows - 1, record.Column, record.Column);
    }
    return xll::CXlOper::FromArg12(&columns[record.Column].Raw());
}

int ReadReferenceValues(const xll::CXlOper& reference, xll::CXlOper& out) {
    if (!reference.IsRef()) {
        out = reference;
        return xlretSuccess;
    }
    return xll::XlCallExcel(out, xlCoerce, {&reference});
}

xll::CXlOper ReferencePart(const xll::CXlOper& reference, int firstRow, int lastRow, int firstCol, int lastCol) {
    const XLREF12 area = reference.FirstArea();
    const int64_t top = int64_t{area.rwFirst} + firstRow, bottom = int64_t{area.rwFirst} + lastRow;
    const int64_t left = int64_t{area.colFirst} + firstCol, right = int64_t{area.colFirst} + lastCol;
    if (top < 0 || left < 0 || bottom >= xll::kMaxRows || right >= xll::kMaxCols || top > bottom || left > right)
        throw xll::CXlErrorException(xlerrValue);
    const XLREF12 part{static_cast<RW>(top), static_cast<RW>(bottom), static_cast<COL>(left), static_cast<COL>(right)};
    return reference.SameSheetRef(part);
}
