// The fast paths of the criteria engine give the answers of the plain ones:
// the typed column scan against the general per-cell rule, the result built
// from column blocks (with sums and counts added up by the add-in) against
// the per-interval way with Excel's SUM, COUNTA and coercion, and the cost
// rule choosing between one read of a span and one read per interval; plus
// the number of callbacks a query makes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "addin/collation.h"
#include "criteria_test_support.h"
#include "filter/column_reads.h"
#include "filter/criteria_passes.h"
#include "query_calls.h"

using namespace query_test;
using criteria_test::Crit;
using criteria_test::Typed;

namespace {

// ------------------------------------------------------------- typed scan

// The matching rows of a column as the general rule finds them, cell by cell.
std::vector<int> RowsByGeneralRule(const CriterionRecord& rec, const Oper& column) {
    std::vector<int> rows;
    for (int r = 0; r < column.raw().val.array.rows; ++r)
        if (CriterionMatches(rec, column.raw().val.array.lparray[r])) rows.push_back(r);
    return rows;
}

// The same rows by the engine's scan (FilterIntervalsByCriterion), over the
// column cut into a few intervals.
std::vector<int> RowsByScan(const CriterionRecord& rec, const Oper& column, std::mt19937& rng) {
    const int n = column.raw().val.array.rows;
    ValueArrayView view;
    MakeValueArrayView(view, xll::CXlOper::FromArg12(&column.raw()));
    RowIntervalList out;
    for (int first = 0; first < n;) {
        const int last = std::min(n - 1, first + static_cast<int>(rng() % 150));
        FilterIntervalsByCriterion(view, 0, first, last, rec, out);
        first = last + 1;
    }
    std::vector<int> rows;
    for (const RowInterval& r : out)
        for (int d = r.First; d <= r.Last; ++d) rows.push_back(d);
    return rows;
}

class CriteriaScanTest : public QueryTest {};

// Numbers on both sides of the epsilon window around each value, and the
// special numbers, in random order, against every comparison operator.
TEST_F(CriteriaScanTest, NumberScanAgreesWithTheGeneralRule) {
    const double eps = std::numeric_limits<double>::epsilon(), tiny = std::numeric_limits<double>::denorm_min();
    const double values[] = {1, -1, 0, 3.5, -2.25e-5, 1e-310, 1e308, 123456789.123};
    const char* const ops[] = {"=", "<", ">", "<=", ">=", "<>", "¬=", "¬<", "¬>="};
    std::mt19937 rng(5);
    for (double v : values) {
        std::vector<Value> cells;
        for (int k = -14; k <= 14; ++k) {
            cells.push_back(N(v * (1 + k * eps)));
            cells.push_back(N(v + k * eps * std::fabs(v)));
            cells.push_back(N(v + k * tiny));
        }
        for (double x : {0.0, -0.0, tiny, -tiny, 1e-308, std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), std::nan(""), v * 2, v / 2, -v})
            cells.push_back(N(x));
        cells.push_back(T("text"));
        cells.push_back(Empty());
        cells.push_back(B(true));
        cells.push_back(E(xlerrNA));
        std::shuffle(cells.begin(), cells.end(), rng);
        const Oper column = Column(cells);
        for (const char* op : ops) {
            char text[64];
            std::snprintf(text, sizeof text, "%s%.17g", op, v);
            const CriterionRecord rec = Typed(Crit(text), kTypeNumber);
            EXPECT_EQ(RowsByScan(rec, column, rng), RowsByGeneralRule(rec, column)) << text;
        }
        const CriterionRecord exact = Typed(Oper::Num(v), kTypeNumber);  // a value without operator
        EXPECT_EQ(RowsByScan(exact, column, rng), RowsByGeneralRule(exact, column)) << v;
    }
}

// Texts under equality: plain ASCII in any letter case, punctuation,
// spaces, and texts beyond ASCII that the general rule decides.
TEST_F(CriteriaScanTest, TextEqualityScanAgreesWithTheGeneralRule) {
    const std::vector<std::string> texts = {"east", "EAST", "eAsT", "east ", " east", "eas", "easts", "Ēast", "éast",
                                            "a-b",  "ab",   "A-B",  "a b",  "",      "5",    "école", "ÉCOLE", "e\tast",
                                            "x~y",  "X~Y",  "[a]",  "{A}",  "é",     "E",    "e"};
    std::vector<Value> cells;
    for (int rep = 0; rep < 8; ++rep)
        for (const std::string& t : texts) cells.push_back(T(t));
    cells.push_back(N(5));
    cells.push_back(Empty());
    std::mt19937 rng(9);
    std::shuffle(cells.begin(), cells.end(), rng);
    const Oper column = Column(cells);
    for (const std::string& t : texts) {
        for (const char* op : {"", "=", "<>", "¬=", "¬"}) {
            const std::string criterion = std::string(op) + t;
            if (criterion.empty()) continue;
            const CriterionRecord rec = Typed(Crit(criterion), kTypeText);
            EXPECT_EQ(RowsByScan(rec, column, rng), RowsByGeneralRule(rec, column)) << criterion;
        }
    }
}

// The text rule the scan relies on: two printable-ASCII texts are equal
// under the locale's case-blind collation exactly when they are equal
// ignoring ASCII letter case.
TEST(CollationTest, PrintableAsciiTextsAreCaseBlindEqualExactlyWhenTheirLettersMatch) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    std::vector<std::u16string> texts;
    for (char16_t c = 0x20; c < 0x7F; ++c) texts.push_back(std::u16string(1, c));
    for (const char* s : {"ab", "a-b", "a b", "a'b", "AB", "a_b", "ab ", "a.b", "a,b"})
        texts.push_back(std::u16string(s, s + std::strlen(s)));
    for (const std::u16string& a : texts) {
        for (const std::u16string& b : texts) {
            bool same = a.size() == b.size();
            for (size_t i = 0; same && i < a.size(); ++i) same = lower(a[i]) == lower(b[i]);
            const xll::XStringView va(reinterpret_cast<const XCHAR*>(a.data()), a.size());
            const xll::XStringView vb(reinterpret_cast<const XCHAR*>(b.data()), b.size());
            EXPECT_EQ(CollateCompareUtf16(va, vb, true) == 0, same)
                << standin::Utf8(a) << " | " << standin::Utf8(b);
        }
    }
}

// ------------------------------------------------------------- cost rule

TEST(ReadCostTest, OneReadOfTheSpanUnlessFewShortIntervalsLieInATallRange) {
    const auto list = [](std::vector<RowInterval> items) {
        RowIntervalList l;
        for (const RowInterval& r : items) AppendRowInterval(l, r.First, r.Last);
        return l;
    };
    std::vector<RowInterval> every2nd, tenRows;
    for (int r = 0; r < 20000; r += 2) every2nd.push_back({r, r});
    for (int r = 0; r < 1000000; r += 100000) tenRows.push_back({r, r});
    EXPECT_TRUE(ReadSpanAtOnce(list({{5, 900000}}))) << "one interval";
    EXPECT_TRUE(ReadSpanAtOnce(list(every2nd))) << "many intervals";
    EXPECT_TRUE(ReadSpanAtOnce(list({{0, 5000}, {5002, 9000}}))) << "dense";
    EXPECT_FALSE(ReadSpanAtOnce(list(tenRows))) << "ten rows over a million";
    EXPECT_FALSE(ReadSpanAtOnce(list({{0, 0}, {50000, 50000}}))) << "two rows far apart";
    EXPECT_TRUE(ReadSpanAtOnce(list({{0, 0}, {100, 100}}))) << "two rows close by";
    EXPECT_FALSE(ReadSpanAtOnce(list({{0, 0}, {300, 300}}), 20)) << "twenty columns read per interval";
}

// ------------------------------------------------------------- results against the per-interval way

// Calls the stand-in directly (not through the add-in).
Reading ExcelAnswer(int xlfn, const Oper& reference) {
    XLOPER12 ref = reference.raw(), result{};
    LPXLOPER12 args[] = {&ref};
    EXPECT_EQ(standin::Excel::Callback(xlfn, 1, args, &result), xlretSuccess);
    Reading r = standin::Read(result);
    LPXLOPER12 freed[] = {&result};
    standin::Excel::Callback(xlFree, 1, freed, nullptr);
    return r;
}

class ResultPathTest : public QueryTest {
protected:
    // Mixed cells: numbers, texts, empty texts, logicals, errors and empty
    // cells, in columns A to D under labels; column A decides the rows.
    Oper RandomTable(std::mt19937& rng, int rows) {
        std::vector<std::vector<Value>> table = {{T("A"), T("B"), T("C"), T("D")}};
        const auto cell = [&rng]() -> Value {
            switch (rng() % 12) {
                case 0: return Empty();
                case 1: return T(rng() % 2 ? "x" : "");
                case 2: return B(rng() % 2 == 0);
                case 3: return E(rng() % 2 ? xlerrNA : xlerrDiv0);
                default: return N(static_cast<double>(rng() % 2000) / 7.0 - 100);
            }
        };
        for (int r = 0; r < rows; ++r) table.push_back({N(rng() % 1000), cell(), cell(), cell()});
        return Table(0, 0, table);
    }
    // The blocks of selected rows (1-based position, count), as FILTER.MATCH gives them.
    std::vector<std::pair<int, int>> Blocks(const Oper& range, const std::vector<Pair>& pairs) {
        const Reading m = Query(&FILTER_MATCH_12, Num(0), range, Num(0), pairs);
        std::vector<std::pair<int, int>> blocks;
        if (m.cols == 2)
            for (int i = 0; i < m.rows; ++i)
                blocks.push_back({static_cast<int>(m.at(i, 0).num), static_cast<int>(m.at(i, 1).num)});
        return blocks;
    }
};

// On tables of a few hundred to some thousand rows, with criteria that leave
// many short intervals, a few long ones or a handful of single rows (so that
// both read modes are used): FILTER.IFS equals the blocks read through
// Excel's coercion; ASUMIFS and ACOUNTIFS equal Excel's SUM and COUNTA per
// block (a block whose SUM is an error adding its number cells), within the
// last bits of the order of summation.
TEST_F(ResultPathTest, ResultsEqualThePerIntervalWay) {
    std::mt19937 rng(77);
    const std::vector<std::string> crits = {"<500", ">=990", "<3", "<>7", ">100", "=250"};
    for (int round = 0; round < 24; ++round) {
        const int rows = 200 + static_cast<int>(rng() % 4000);
        const Oper range = RandomTable(rng, rows);
        std::vector<Pair> pairs = {{Str("A"), Str(crits[round % crits.size()])}};
        if (round % 3 == 0) pairs.push_back({Str("B"), Str("<>x")});
        const auto blocks = Blocks(range, pairs);
        if (blocks.empty()) continue;

        for (int ret = 0; ret <= 4; ++ret) {  // 0: every column
            const int firstCol = ret == 0 ? 0 : ret - 1, lastCol = ret == 0 ? 3 : ret - 1;
            std::vector<Value> cells;
            std::vector<double> sums(4, 0), counts(4, 0), magnitude(4, 0);
            for (const auto& [position, count] : blocks) {
                const int top = position - 1, bottom = top + count - 1;
                const Reading values = ExcelAnswer(xlCoerce, Ref(top, firstCol, bottom, lastCol));
                cells.insert(cells.end(), values.cells.begin(), values.cells.end());
                for (int c = firstCol; c <= lastCol; ++c) {
                    const Oper part = Ref(top, c, bottom, c);
                    const Reading sum = ExcelAnswer(xlfSum, part);
                    double s = sum.cells[0].num;
                    if (sum.cells[0].kind != Kind::Num) {  // an error among the rows: its numbers only
                        s = 0;
                        for (const Value& v : ExcelAnswer(xlCoerce, part).cells) s += v.kind == Kind::Num ? v.num : 0;
                    }
                    sums[c] += s;
                    for (const Value& v : ExcelAnswer(xlCoerce, part).cells) magnitude[c] += v.kind == Kind::Num ? std::fabs(v.num) : 0;
                    counts[c] += ExcelAnswer(xlfCounta, part).cells[0].num;
                }
            }
            const int width = lastCol - firstCol + 1;
            const int total = static_cast<int>(cells.size()) / width;
            const Reading filtered = Query(&FILTER_IFS_12, Num(0), range, Num(ret), pairs);
            EXPECT_TRUE(IsTable(filtered, total, width, cells)) << "round " << round << " return " << ret;
            const Reading sum = Query(&ASUMIFS_12, Num(0), range, Num(ret), pairs);
            const Reading count = Query(&ACOUNTIFS_12, Num(0), range, Num(ret), pairs);
            ASSERT_EQ(static_cast<int>(sum.cells.size()), width);
            for (int c = firstCol; c <= lastCol; ++c) {
                EXPECT_NEAR(sum.cells[c - firstCol].num, sums[c], 1e-12 * (magnitude[c] + 1)) << "round " << round;
                EXPECT_EQ(count.cells[c - firstCol].num, counts[c]) << "round " << round;
            }
        }
    }
}

// ------------------------------------------------------------- criteria on one column

// Criteria naming one column of the data range are tested together in one
// scan; the same criteria each given their own reference to the column are
// applied one after another. Both keep the same rows, whether the column is
// read at once or (after a few sparse rows were selected) per interval.
TEST_F(ResultPathTest, CriteriaOnOneColumnKeepTheRowsOfEachAppliedInTurn) {
    std::vector<std::vector<Value>> table = {{T("Row"), T("Key"), T("Amount")}};
    for (int r = 1; r <= 3000; ++r) {
        const Value amount = r % 11 == 0 ? T(r % 22 == 0 ? "t" : "T") : r % 17 == 0 ? Value() : r % 19 == 0 ? E(xlerrNA) : N(r % 13);
        table.push_back({N(r), N(r % 500 == 0 ? 0 : 1 + r % 7), amount});
    }
    const Oper range = Table(0, 0, table);
    const Oper key = Ref(0, 1, 3000, 1), amount = Ref(0, 2, 3000, 2);
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {{"Amount", ">=2"}, {"Amount", "<9"}, {"Amount", "<>5"}},
        {{"Key", "=0"}, {"Key", "<>3"}, {"Amount", ">=0"}, {"Amount", "<>4"}, {"Amount", "<12"}},
        {{"Key", "<3"}, {"Key", ">0"}, {"Amount", "<>t"}, {"Amount", "<>"}, {"Amount", "<>#N/A"}},
        {{"Amount", "t"}, {"Amount", "<>x"}},
    };
    for (const auto& criteria : cases) {
        std::vector<Pair> byLabel, byReference;
        for (const auto& [column, criterion] : criteria) {
            byLabel.push_back({Str(column), Str(criterion)});
            byReference.push_back({column == "Key" ? key : amount, Str(criterion)});
        }
        const std::string name = criteria[0].second + " .. " + criteria.back().second;
        const Reading together = Query(&FILTER_IFS_12, Num(0), range, Str("Row"), byLabel);
        const Reading inTurn = Query(&FILTER_IFS_12, Num(0), range, Str("Row"), byReference);
        EXPECT_TRUE(IsTable(together, inTurn.rows, inTurn.cols, inTurn.cells)) << name;
        EXPECT_GT(inTurn.rows, 1) << name;
        const Reading sum = Query(&ASUMIFS_12, Num(0), range, Str("Row"), byLabel);
        double want = 0;
        for (const Value& v : inTurn.cells) want += v.num;
        EXPECT_TRUE(IsSingle(sum, N(want))) << name;
    }
}

// ------------------------------------------------------------- callbacks

std::atomic<int> gCoerce{0}, gCalls{0};
int XLL_CALL CountingCallback(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
    ++gCalls;
    if (xlfn == xlCoerce) ++gCoerce;
    return standin::Excel::Callback(xlfn, count, opers, result);
}

class CallbackCountTest : public QueryTest {
protected:
    CallbackCountTest() { SetExcel12EntryPt(&CountingCallback); }
    ~CallbackCountTest() override { SetExcel12EntryPt(&standin::Excel::Callback); }
    // Runs a query and answers how many coercions and callbacks it made.
    template <class Run>
    std::pair<int, int> Count(Run run) {
        gCoerce = 0;
        gCalls = 0;
        run();
        return {gCoerce.load(), gCalls.load()};
    }
};

// 20,000 rows whose every other row is selected: each column is read once,
// not once per interval, whichever function builds the result.
TEST_F(CallbackCountTest, ManyIntervalsCostOneReadPerColumn) {
    std::vector<std::vector<Value>> table = {{T("Key"), T("Word"), T("Amount")}};
    for (int r = 0; r < 20000; ++r) table.push_back({N(r % 2), T(r % 4 < 2 ? "even" : "odd"), N(r)});
    const Oper range = Table(0, 0, table);
    const std::vector<Pair> two = {{Str("Key"), Num(0)}, {Str("Word"), Str("<>zz")}};
    const std::pair<Query39, double> functions[] = {{&FILTER_IFS_12, 10000}, {&ASUMIFS_12, 99990000}, {&ACOUNTIFS_12, 10000}};
    for (const auto& [fn, answer] : functions) {
        Reading r;
        const auto [coerce, calls] = Count([&] { r = Query(fn, Num(0), range, Str("Amount"), two); });
        EXPECT_LE(coerce, 1 + 3) << "the header block and three columns";
        EXPECT_LE(calls, 12);
        EXPECT_EQ(fn == &FILTER_IFS_12 ? r.rows : r.cells[0].num, answer);
    }
    // The criterion column is the return column: read once for both.
    const auto [coerce, calls] = Count([&] { Query(&FILTER_IFS_12, Num(0), range, Str("Key"), {{Str("Key"), Num(0)}}); });
    EXPECT_LE(coerce, 2) << calls;
    // Every column of the selected rows: the criteria's blocks and one read per other column.
    const auto [coerceAll, callsAll] =
        Count([&] { Query(&FILTER_IFS_12, Num(0), range, Num(0), {{Str("Key"), Num(0)}}); });
    EXPECT_LE(coerceAll, 1 + 3) << callsAll;
}

}  // namespace
