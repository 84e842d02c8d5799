// The criteria grammar and the typing of criterion values.
//
// A text criterion reads, left to right: an optional "¬" (Negate), an
// optional "&" (AnyType), then an operator and its value text, a keyword, or
// a plain value. An array criterion is a list of elements in that grammar.
// Typing decides which readings (number, text, logical, error, empty) a value
// admits and which one it is compared as, using the type of the first data
// cell of the criterion's column.
#pragma once

#include "filter/criteria.h"

// Parses one scalar criterion into its value, operator and markers.
void ParseCriterion(const xll::CXlOper& criterion, xll::CXlOper& value, CriterionOp& op, bool& negate, bool& anyType);

// Parses one element of an array criterion into row `elementIndex` of the
// list held in `record.Value`; a lone "¬" as element 0 makes the record a
// NotInList.
void ParseCriterionListElement(const XLOPER12& element, CriterionRecord& record, bool& isCondition, int elementIndex,
                               bool& notInList);

// Parses the first `count` criteria into the records; `groupCount` grows by
// one per OR marker. Returns 0, or -1 when a record is left without an
// operator (an OR marker whose criterion is not a number). An array criterion
// of no cells throws #VALUE!.
int ParseCriteria(const xll::CXlOper* criteria, CriterionRecord* records, int count, int& groupCount);

// Sets ColumnType of the first `count` records from the first data cell of
// each pair's column (row 0 or, with a header, row 1 of the header block).
// Returns 0, or -1 when a separate column's cell cannot be read.
int DetectCriteriaColumnTypes(const xll::CXlOper& headerBlock, const xll::CXlOper* columns, CriterionRecord* records,
                              int count, bool headerUsed);

// Types the value of each of the first `count` records (list elements are
// typed by PrepareCriterionMatching).
void TypeCriteriaValues(CriterionRecord* records, int count);

// Types `target.Value` for operator `op`: fills ValueTypes, ValueType, Text,
// Number, Bool and ErrorCode and converts the value to the chosen reading.
// `marked`: the criterion or element carries Negate or AnyType.
void TypeCriterionValue(CriterionRecord& target, CriterionOp op, int columnType, bool marked);
