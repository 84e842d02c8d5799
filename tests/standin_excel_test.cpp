// The stand-in's answers to the Excel12 callback: coercion, the calling
// cell, sheet names, settings, refusals from calculation threads, failure
// injection, workbook functions, and Excel's functions on sheet ranges.
#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support.h"

using namespace testing_support;
using standin::Excel;

namespace {

class StandinExcel : public ::testing::Test {
protected:
    StandinExcel() : sheet(excel.AddSheet(L"Book1", L"Data")) {
        sheet.SetNumber(4, 0, 10);
        sheet.SetText(5, 0, u"ten");
        sheet.SetNumber(6, 0, 30);
        sheet.SetRowHidden(5, true);
    }
    ~StandinExcel() override { Excel::ClearCaller(); }

    // Calls the callback and reads the answer, giving Excel's memory back.
    int Call(int xlfn, std::vector<Oper*> args, Reading& out) {
        std::vector<LPXLOPER12> ptrs;
        for (Oper* a : args) ptrs.push_back(a->get());
        XLOPER12 result{};
        int rc = Excel::Callback(xlfn, static_cast<int>(ptrs.size()), ptrs.data(), &result);
        if (rc == xlretSuccess) {
            out = standin::Read(result);
            LPXLOPER12 p = &result;
            Excel::Callback(xlFree, 1, &p, nullptr);
        }
        return rc;
    }

    Excel excel;
    standin::Sheet& sheet;
};

// CSV fields typed as Excel types what is entered, a leading apostrophe
// making the rest a text.
TEST(StandinCsv, TypesFieldsAndReadsAnApostropheAsText) {
    const std::string path = ::testing::TempDir() + "standin_csv_test_" + std::to_string(getpid()) + ".csv";
    {
        std::ofstream out(path, std::ios::binary);
        out << "5,'5,'TRUE,TRUE,'#N/A,#N/A,''x,\"'7\",,'\n";
    }
    Excel excel;
    const standin::Sheet& s = excel.LoadCsv(L"Book1", L"Csv", path);
    std::remove(path.c_str());
    const struct {
        standin::Kind kind;
        const char16_t* text;
    } want[] = {{standin::Kind::Num, u""},   {standin::Kind::Text, u"5"},  {standin::Kind::Text, u"TRUE"},
                {standin::Kind::Bool, u""},  {standin::Kind::Text, u"#N/A"}, {standin::Kind::Err, u""},
                {standin::Kind::Text, u"'x"}, {standin::Kind::Text, u"7"}, {standin::Kind::Empty, u""},
                {standin::Kind::Text, u""}};
    for (int c = 0; c < 10; ++c) {
        const standin::CellView v = s.Get(0, c);
        EXPECT_EQ(v.kind, want[c].kind) << c;
        if (v.kind == standin::Kind::Text) {
            EXPECT_EQ(std::u16string(v.text), want[c].text) << c;
        }
    }
}

// Each field alone in a file, typed: a number between spaces and tabs only,
// with one sign; the logical words in ASCII letter case; a number too small
// for a double is 0, one too large text.
TEST(StandinCsv, TypesNumbersAndLogicalsAsExcelReadsThem) {
    const std::string path = ::testing::TempDir() + "standin_csv_types_" + std::to_string(getpid()) + ".csv";
    const struct {
        const char* field;
        const char* typed;
    } cases[] = {
        {"5", "number 5"},
        {" 5\t", "number 5"},
        {"\"\t-.5 \"", "number -0.5"},
        {"5.", "number 5"},
        {"+2.5E-3", "number 0.0025"},
        {"\"5\n\"", "text 5\n"},
        {"\"\r\n5\"", "text \r\n5"},
        {"\"5\r\"", "text 5\r"},
        {"\v5", "text \v5"},
        {"5\f", "text 5\f"},
        {"+-5", "text +-5"},
        {"-+5", "text -+5"},
        {"1e", "text 1e"},
        {"1e400", "text 1e400"},
        {"1e-400", "number 0"},
        {"-1e-400", "number 0"},
        {"-0", "number 0"},
        {"\"1,000\"", "text 1,000"},
        {"TRUE", "logical TRUE"},
        {"fAlSe", "logical FALSE"},
        {"FAL\xC5\xBF" "E", "text FAL\xC5\xBF" "E"},  // U+017F, a long s, folds to s outside ASCII
        {" TRUE", "text  TRUE"},
        {"#N/A", "error #N/A"},
        {"#GETTING_DATA", "error #GETTING_DATA"},
        {"'5", "text 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        {
            std::ofstream out(path, std::ios::binary);
            out << c.field << "\n";
        }
        Excel excel;
        const standin::CellView v = excel.LoadCsv(L"Book1", L"Csv", path).Get(0, 0);
        char number[32];
        std::snprintf(number, sizeof number, "%.15g", v.num);
        const std::string typed = v.kind == standin::Kind::Num    ? std::string("number ") + number
                                  : v.kind == standin::Kind::Text ? "text " + standin::Utf8(v.text)
                                  : v.kind == standin::Kind::Bool ? std::string("logical ") + (v.b ? "TRUE" : "FALSE")
                                  : v.kind == standin::Kind::Err  ? "error " + standin::Utf8(standin::ErrorText(v.err))
                                                                  : "empty";
        EXPECT_EQ(typed, c.typed);
    }
    std::remove(path.c_str());
}

// A CSV file as Excel writes it ("CSV UTF-8": a byte-order mark first, CRLF
// line ends, a quoted field holding a line break), and files a sheet cannot
// hold, refused with a message naming the file and the limit.
class StandinCsvFile : public ::testing::Test {
protected:
    ~StandinCsvFile() override { std::remove(path.c_str()); }
    void Write(const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    // The message LoadCsv fails with, or "" when it loads.
    std::string Refusal() {
        Excel excel;
        try {
            excel.LoadCsv(L"Book1", L"Csv", path);
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    // The loaded sheet's used range as Excel shows it: cells joined by ","
    // and rows by "/".
    std::string Shown() {
        Excel excel;
        const standin::Sheet& s = excel.LoadCsv(L"Book1", L"Csv", path);
        int r0, r1, c0, c1;
        if (!s.UsedRange(r0, r1, c0, c1)) return "";
        Reading r;
        r.rows = r1 + 1;
        r.cols = c1 + 1;
        for (int i = 0; i < r.rows; ++i)
            for (int j = 0; j < r.cols; ++j) {
                const standin::CellView v = s.Get(i, j);
                r.cells.push_back(v.kind == standin::Kind::Num ? standin::Value::Number(v.num)
                                  : v.kind == standin::Kind::Empty ? standin::Value()
                                                                   : standin::Value::Text(std::u16string(v.text)));
            }
        return ShowCells(r);
    }
    // Its own file per test and process: tests run in processes side by side.
    const std::string path = ::testing::TempDir() + "standin_csv_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(getpid()) + ".csv";
};

TEST_F(StandinCsvFile, DropsALeadingByteOrderMark) {
    Write("\xEF\xBB\xBFName,Qty\r\n\"a\nb\",3\r\n\xEF\xBB\xBFx,4\r\n");
    Excel excel;
    const standin::Sheet& s = excel.LoadCsv(L"Book1", L"Csv", path);
    EXPECT_EQ(std::u16string(s.Get(0, 0).text), u"Name");
    EXPECT_EQ(std::u16string(s.Get(1, 0).text), u"a\nb");
    EXPECT_EQ(s.Get(1, 1).num, 3);
    EXPECT_EQ(std::u16string(s.Get(2, 0).text), u"\uFEFFx");  // only the file's first bytes are a mark
}

// Each file's cells as Excel shows them ("a,b/1,2"), or its refusal.
TEST_F(StandinCsvFile, ReadsQuotesLineEndsAndEncodingsAsExcelDoes) {
    const struct {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"a quote inside an unquoted field is a character", "Item,Qty\nPipe 12\" steel,5\nBolt,7\nNut,9\n",
         "Item,Qty/Pipe 12\" steel,5/Bolt,7/Nut,9"},
        {"quotes open a field only at its start", "a\"b\",\"c\"\"d\",\"e\"f\"g\n", "a\"b\",c\"d,ef\"g"},
        {"a quoted field keeps its line breaks and commas", "\"x\r\ny,z\",1\r\n", "x\r\ny,z,1"},
        {"bare CR ends a line (CSV for the Mac)", "a,b\r1,2\r3,4", "a,b/1,2/3,4"},
        {"CR, LF and CRLF alike", "a\r\nb\nc\rd\r\n", "a/b/c/d"},
        {"an empty line is an empty row", "a\r\n\r\nb\r\r", "a//b"},
        {"UTF-8 stays UTF-8", "Zo\xC3\xAB,\xE2\x82\xAC\n", "Zo\xC3\xAB,\xE2\x82\xAC"},
        {"not UTF-8: Windows-1252, as Excel reads a plain CSV", "Zo\xEB,\x80\x9F\n", "Zo\xC3\xAB,\xE2\x82\xAC\xC5\xB8"},
        {"an overlong sequence is no '/'", "\xC0\xAF\n", "\xC3\x80\xC2\xAF"},
        {"a surrogate in UTF-8 form is no UTF-8", "\xED\xA0\x80\n", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"UTF-16 LE with its mark", std::string("\xFF\xFE" "Z\0o\0\xEB\0,\0" "5\0\r\0\n\0\xAC\x20", 18),
         "Zo\xC3\xAB,5/\xE2\x82\xAC,"},
        {"UTF-16 BE with its mark", std::string("\xFE\xFF\0a\0,\0\"\0b\0\"\0\r\0c", 16), "a,b/c,"},
        {"UTF-16 ending in half a character", std::string("\xFF\xFE" "a\0b", 5),
         " is UTF-16 by its byte-order mark, but ends in half a character"},
        // The encoding is the file's, quotes and separators included: a
        // sequence cut by a quote is no UTF-8, even when the field it leaves
        // would be.
        {"a UTF-8 sequence cut by a quote", "\"\xC3\"\xA9,x\n", "\xC3\x83\xC2\xA9,x"},
        {"a byte outside UTF-8 after well-formed fields", "\xC3\xA9,\xE2\x82\xAC\n\xE9\n",
         "\xC3\x83\xC2\xA9,\xC3\xA2\xE2\x80\x9A\xC2\xAC/\xC3\xA9,"},
        {"a file ending inside a sequence", "ok\n\xE2\x82", "ok/\xC3\xA2\xE2\x80\x9A"},
        {"UTF-8 first in the last field, with no line end after it", "ok,\xC3\xA9", "ok,\xC3\xA9"},
        {"marked UTF-8 cut by a quote", "\xEF\xBB\xBF\"\xC3\"\xA9,x\n",
         ": row 1, column 1 holds the byte 0xC3, which is not UTF-8, though the file starts with UTF-8's "
         "byte-order mark"},
        {"marked UTF-8 ending inside a sequence", "\xEF\xBB\xBF" "a\nb,\xE2\x82",
         ": row 2, column 2 holds the byte 0xE2, which is not UTF-8, though the file starts with UTF-8's "
         "byte-order mark"},
        {"marked UTF-8 that is not", "\xEF\xBB\xBFName\r\nok,Zo\xEB\r\n",
         ": row 2, column 2 holds the byte 0xEB, which is not UTF-8, though the file starts with UTF-8's "
         "byte-order mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.bytes);
        const std::string refusal = Refusal();
        EXPECT_EQ(refusal.empty() ? Shown() : refusal.substr(path.size()), c.shown);
    }
}

// A cell holds 32,767 characters (UTF-16 units, as Excel counts them): a
// longer field is refused naming its row and column, in every encoding.
TEST_F(StandinCsvFile, RefusesAFieldLongerThanACellHolds) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes of UTF-8, one character
    std::string euros;
    for (int i = 0; i < 32767; ++i) euros += euro;
    const std::string tooLong = ": row 2, column 3 holds more than 32,767 characters, the most a cell holds";
    const auto es = [](int n) {  // n characters é, two bytes each in UTF-8
        std::string e;
        for (int i = 0; i < n; ++i) e += "\xC3\xA9";
        return e;
    };
    const struct {
        const char* what;
        std::string bytes;
        std::string refusal;
    } cases[] = {
        {"ASCII at the limit", "a\n,," + std::string(32767, 'x') + "\n", ""},
        {"ASCII past it", "a\n,," + std::string(32768, 'x') + "\n", tooLong},
        {"quoted, past it", "a\n,,\"" + std::string(32768, 'x') + "\"", tooLong},
        {"UTF-8 at the limit", "a\n,," + euros + "\n", ""},
        {"UTF-8 past it", "a\n,," + euros + euro + "\n", tooLong},
        // Three bytes a character in UTF-8, three characters in Windows-1252.
        {"UTF-8 at the limit in a file that turns out not UTF-8", "a\n,," + euros + "\n\xEB\n", tooLong},
        {"Windows-1252 past it", "a\n,," + std::string(32768, '\xEB') + "\n", tooLong},
        {"UTF-16 past it", std::string("\xFF\xFE" "a\0\n\0,\0,\0", 10) + std::string(2 * 32768, 'x'), tooLong},
        // Before the encoding is known, the first field past the limit in the
        // encoding the file turns out to have is named: one past it as UTF-8
        // too (never more characters than as Windows-1252) is refused at once;
        // one past it as Windows-1252 alone only in a file that is no UTF-8.
        {"past it as UTF-8 too, before an ASCII field past it", "a\n,," + es(40000) + "\n" + std::string(40000, 'y'), tooLong},
        {"past it as Windows-1252 alone, in UTF-8", "a\n,," + es(20000) + "\n" + std::string(40000, 'y'),
         ": row 3, column 1 holds more than 32,767 characters, the most a cell holds"},
        {"past it as Windows-1252 alone, in a file that is no UTF-8",
         "a\n,," + es(20000) + "\n" + std::string(40000, 'y') + "\n\xEB", tooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.bytes);
        const std::string refusal = Refusal();
        EXPECT_EQ(refusal.empty() ? "" : refusal.substr(path.size()), c.refusal);
    }
}


TEST_F(StandinCsvFile, RefusesMoreRowsOrColumnsThanASheetHolds) {
    Write(std::string(16383, ',') + "\n");  // 16,384 columns: the most a sheet holds
    EXPECT_EQ(Refusal(), "");
    Write("1\n" + std::string(16384, ',') + "\n");
    EXPECT_EQ(Refusal(), path + ": row 2 has more than 16,384 columns, the most a sheet holds");
    std::string rows;
    for (int i = 0; i < 1048576; ++i) rows += "1\n";
    Write(rows);
    EXPECT_EQ(Refusal(), "");
    Write(rows + "x");  // the last row without its line end
    EXPECT_EQ(Refusal(), path + " has more than 1,048,576 rows, the most a sheet holds");
}

// Only a file is read: a folder, a device or a pipe is refused before it is
// opened, and leaves no sheet. A pipe would keep the reader waiting for a
// writer (here one comes, if the reader waits, and ends it empty), /dev/zero
// would never end.
TEST_F(StandinCsvFile, RefusesWhatIsNoFile) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);  // fails while no reader waits
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const std::string folder = ::testing::TempDir();
    const std::string device = " is a device or a pipe, not a CSV file";
    for (const auto& [file, refusal] : {std::pair{folder, folder + " is a folder, not a CSV file"},
                                        std::pair{std::string("/dev/zero"), "/dev/zero" + device},
                                        std::pair{std::string("/dev/null"), "/dev/null" + device},
                                        std::pair{path, path + device}}) {
        Excel excel;
        try {
            excel.LoadCsv(L"Book1", L"Csv", file);
            ADD_FAILURE() << file << " loaded as a sheet";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
        EXPECT_EQ(excel.FindSheet(std::wstring(L"Csv")), nullptr);
    }
    done = true;
    writer.join();
}

TEST_F(StandinExcel, CoercesReferencesAsExcelDoes) {
    Reading r;
    Oper one = Excel::RefTo(sheet, 4, 0, 4, 0);
    ASSERT_EQ(Call(xlCoerce, {&one}, r), xlretSuccess);
    EXPECT_TRUE(IsNumber(Single(r), 10));

    Oper empty = Excel::RefTo(sheet, 0, 3, 0, 3);
    ASSERT_EQ(Call(xlCoerce, {&empty}, r), xlretSuccess);
    EXPECT_EQ(Single(r).kind, Kind::Empty) << "an empty cell coerces to nil";

    Oper column = Excel::RefTo(sheet, 0, 0, 1048575, 0);
    ASSERT_EQ(Call(xlCoerce, {&column}, r), xlretSuccess);
    EXPECT_EQ(r.rows, 1048576) << "a whole column keeps its shape";
    EXPECT_TRUE(IsText(r.cells[5], "ten"));
    EXPECT_EQ(r.cells[1000000].kind, Kind::Empty);

    Oper text = Oper::Num(2.5), asText = Oper::Num(xltypeStr);
    ASSERT_EQ(Call(xlCoerce, {&text, &asText}, r), xlretSuccess);
    EXPECT_TRUE(IsText(Single(r), "2.5"));
    Oper word = Oper::Str(u"abc"), asNum = Oper::Num(xltypeNum);
    EXPECT_EQ(Call(xlCoerce, {&word, &asNum}, r), xlretFailed);
}

// A coerced range holds each cell as the sheet stores it, also after texts
// were overwritten, lengthened and cleared (the sheet keeps a running count
// of its text sizes to size the answer), for ranges that start mid-column,
// reach past the stored rows, span several columns or cover whole columns.
TEST_F(StandinExcel, CoercedRangesHoldTheCellsAsStored) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const std::u16string longText(40000, u'x');
    auto put = [&](int r, int c) {
        switch (next(7)) {
            case 0: sheet.SetNumber(r, c, next(1000) / 8.0); break;
            case 1: sheet.SetText(r, c, std::u16string(next(12), static_cast<char16_t>(u'a' + next(26)))); break;
            case 2: sheet.SetText(r, c, next(2) ? longText : u"é€"); break;
            case 3: sheet.Set(r, c, standin::Value::Bool(next(2) == 1)); break;
            case 4: sheet.Set(r, c, standin::Value::Error(xlerrNA)); break;
            case 5: sheet.Clear(r, c); break;
            default: break;  // left as it is
        }
    };
    for (int round = 0; round < 3; ++round)
        for (int r = 0; r < 300; ++r)
            for (int c = 0; c < 4; ++c) put(r, c);
    struct Range {
        int firstRow, firstCol, lastRow, lastCol;
    };
    std::vector<Range> ranges = {{0, 0, 1048575, 0}, {0, 1, 299, 1}, {1, 2, 299, 2}, {5, 0, 310, 3}, {299, 3, 400, 3}};
    for (int k = 0; k < 40; ++k) {
        const int r0 = static_cast<int>(next(320)), c0 = static_cast<int>(next(5));
        ranges.push_back({r0, c0, r0 + static_cast<int>(next(320)), c0 + static_cast<int>(next(3))});
    }
    for (const Range& range : ranges) {
        Oper ref = Excel::RefTo(sheet, range.firstRow, range.firstCol, range.lastRow, range.lastCol);
        Reading r;
        ASSERT_EQ(Call(xlCoerce, {&ref}, r), xlretSuccess);
        ASSERT_EQ(r.rows, range.lastRow - range.firstRow + 1);
        ASSERT_EQ(r.cols, range.lastCol - range.firstCol + 1);
        for (int i = 0; i < r.rows && i < 400; ++i)
            for (int j = 0; j < r.cols; ++j) {
                const standin::CellView want = sheet.Get(range.firstRow + i, range.firstCol + j);
                const standin::Value& got = r.at(i, j);
                ASSERT_EQ(got.kind, want.kind) << "row " << range.firstRow + i << " column " << range.firstCol + j;
                if (want.kind == Kind::Text) {
                    EXPECT_EQ(got.text, std::u16string(want.text.substr(0, 32767)));
                } else if (want.kind == Kind::Num) {
                    EXPECT_EQ(got.num, want.num);
                } else if (want.kind == Kind::Bool) {
                    EXPECT_EQ(got.b, want.b);
                } else if (want.kind == Kind::Err) {
                    EXPECT_EQ(got.err, want.err);
                }
            }
    }
}

TEST_F(StandinExcel, CallerIsPerThread) {
    Reading r;
    EXPECT_EQ(Call(xlfCaller, {}, r), xlretSuccess);
    EXPECT_TRUE(IsError(Single(r), xlerrRef)) << "no calling cell";
    Excel::SetCaller(sheet, 2, 3, 2, 3);
    ASSERT_EQ(Call(xlfCaller, {}, r), xlretSuccess);
    EXPECT_TRUE(r.isRef);
    Excel::RunOnCalculationThreads(1, [&](int) {
        Reading other;
        Call(xlfCaller, {}, other);
        EXPECT_FALSE(other.isRef) << "another thread has its own calling cell";
    });
    Oper ref = Excel::RefTo(sheet, 0, 0, 0, 0);
    ASSERT_EQ(Call(xlSheetNm, {&ref}, r), xlretSuccess);
    EXPECT_TRUE(IsText(Single(r), "[Book1]Data"));
}

TEST_F(StandinExcel, SettingsAndRowHeights) {
    Reading r;
    excel.version = 14;
    excel.decimalSeparator = u",";
    Oper two = Oper::Num(2), intl = Oper::Num(37), heightType = Oper::Num(17);
    ASSERT_EQ(Call(xlfGetWorkspace, {&two}, r), xlretSuccess);
    EXPECT_TRUE(IsText(Single(r), "14.0"));
    ASSERT_EQ(Call(xlfGetWorkspace, {&intl}, r), xlretSuccess);
    EXPECT_TRUE(IsText(r.cells.at(2), ","));
    Oper hidden = Excel::RefTo(sheet, 5, 0, 5, 0), shown = Excel::RefTo(sheet, 4, 0, 4, 0);
    ASSERT_EQ(Call(xlfGetCell, {&heightType, &hidden}, r), xlretSuccess);
    EXPECT_TRUE(IsNumber(Single(r), 0));
    ASSERT_EQ(Call(xlfGetCell, {&heightType, &shown}, r), xlretSuccess);
    EXPECT_TRUE(IsNumber(Single(r), 15));
}

TEST_F(StandinExcel, CalculationThreadsAreRefusedMainThreadCalls) {
    Excel::RunOnCalculationThreads(2, [&](int) {
        Reading r;
        Oper flag = Oper::Bool(true), two = Oper::Num(2);
        EXPECT_EQ(Call(xlfVolatile, {&flag}, r), xlretNotThreadSafe);
        EXPECT_EQ(Call(xlfGetWorkspace, {&two}, r), xlretNotThreadSafe);
        Oper ref = Excel::RefTo(sheet, 4, 0, 4, 0);
        EXPECT_EQ(Call(xlCoerce, {&ref}, r), xlretSuccess) << "coercion is thread-safe";
    });
    EXPECT_EQ(excel.VolatileCalls(), 0);
}

TEST_F(StandinExcel, FailureInjectionAndWorkbookFunctions) {
    Reading r;
    Oper ref = Excel::RefTo(sheet, 4, 0, 4, 0);
    excel.FailFunction(xlCoerce, xlretUncalced);
    EXPECT_EQ(Call(xlCoerce, {&ref}, r), xlretUncalced);
    excel.ClearFailures();
    EXPECT_EQ(Call(xlCoerce, {&ref}, r), xlretSuccess);

    excel.DefineUdf("COUNTROWSvba", [](const std::vector<Reading>& args) {
        return standin::Value::Number(args.empty() ? -1 : args[0].rows);
    });
    Oper name = Oper::Str(u"COUNTROWSvba"), arr = Oper::Array(3, 1, {});
    ASSERT_EQ(Call(xlUDF, {&name, &arr}, r), xlretSuccess);
    EXPECT_TRUE(IsNumber(Single(r), 3));
    Oper unknown = Oper::Str(u"NOPEvba");
    ASSERT_EQ(Call(xlUDF, {&unknown}, r), xlretSuccess);
    EXPECT_TRUE(IsError(Single(r), xlerrName));
}

TEST_F(StandinExcel, ExcelFunctionsOnWholeColumns) {
    Reading r;
    Oper column = Excel::RefTo(sheet, 0, 0, 1048575, 0);
    Oper key = Oper::Num(30), exact = Oper::Num(0);
    ASSERT_EQ(Call(xlfMatch, {&key, &column, &exact}, r), xlretSuccess);
    EXPECT_TRUE(IsNumber(Single(r), 7));
    ASSERT_EQ(Call(xlfSum, {&column}, r), xlretSuccess);
    EXPECT_TRUE(IsNumber(Single(r), 40)) << "text in a reference is skipped";
    ASSERT_EQ(Call(xlfCounta, {&column}, r), xlretSuccess);
    EXPECT_TRUE(IsNumber(Single(r), 3));
    Oper date = Oper::Str(u"2024-03-15");
    ASSERT_EQ(Call(xlfDatevalue, {&date}, r), xlretSuccess);
    EXPECT_TRUE(IsNumber(Single(r), 45366));
    EXPECT_EQ(Call(9999, {}, r), xlretInvXlfn);
}

}  // namespace
