// SETMEM and GETMEM, the position-store worksheet functions and the C exports
// VBA calls, through their entry points and exported symbols, with the
// stand-in answering Excel's callbacks.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "entry_calls.h"
#include "memory/stores.h"
#include "store_lock_support.h"

XLL_EXPORT LPXLOPER12 XLL_CALL SETMEM_12(LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL GETMEM_12(LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL Put_RowIDString_12(LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL Get_RowIdString_12();
XLL_EXPORT LPXLOPER12 XLL_CALL Erase_RowIDString_12(LPXLOPER12);
XLL_EXPORT int32_t XLL_CALL Put_RowIDLongs(const int32_t*, const int32_t*, int32_t);
XLL_EXPORT int32_t XLL_CALL Put_ColIDLongs(const int32_t*, const int32_t*, int32_t);
XLL_EXPORT int32_t XLL_CALL Get_RowIDLongs(int32_t*, int32_t*);
XLL_EXPORT int32_t XLL_CALL Get_ColIDLongs(int32_t*, int32_t*);
XLL_EXPORT int32_t XLL_CALL Get_RowIDLong_Count();
XLL_EXPORT int32_t XLL_CALL Get_ColIDLong_Count();
XLL_EXPORT int32_t XLL_CALL Get_RowIDString_Count();
XLL_EXPORT int32_t XLL_CALL Destroy_RowIDLong();
XLL_EXPORT int32_t XLL_CALL Destroy_ColIDLong();
XLL_EXPORT int32_t XLL_CALL Destroy_RowIDString();
XLL_EXPORT int32_t XLL_CALL Destroy_Used_TopBottom();

using namespace testing_support;
using namespace entry_calls;

namespace {

class ValueMemoryTest : public AddinTest {
protected:
    ValueMemoryTest() {
        // The stores persist from one test to the next, so each test starts by emptying all three
        // position stores; a result of 1 means the store was cleared.
        EXPECT_EQ(Destroy_RowIDString(), 1);
        EXPECT_EQ(Destroy_RowIDLong(), 1);
        EXPECT_EQ(Destroy_ColIDLong(), 1);
        calc = &excel.AddSheet(L"Book1.xlsx", L"Calc");
        // Row 2, column 1 (0-based) is B3, so SETMEM and GETMEM have a calling cell from the start
        // of every test.
        At(2, 1);  // B3
    }
    // The calling range of this thread: (r1, c1) to (r2, c2), 0-based.
    void At(int r1, int c1, int r2 = -1, int c2 = -1) {
        // A negative r2 or c2 means a single cell: At(2, 1) sets B3:B3, while At(2, 1, 3, 2) sets
        // B3:C4.
        standin::Excel::SetCaller(*calc, r1, c1, r2 < 0 ? r1 : r2, c2 < 0 ? c1 : c2);
    }
    // Get_RowIdString's listing, sorted, as "key=position" items.
    std::vector<std::string> Listing() {
        Reading r = CallRead(Get_RowIdString_12, {});
        std::vector<std::string> items;
        // An answer that is not two columns wide, such as the #VALUE! an empty store gives, comes
        // back as one item showing the whole answer, so a test can expect {"#VALUE!"}.
        if (r.cols != 2) return {Show(r)};
        for (int i = 0; i < r.rows; ++i) items.push_back(ShowValue(r.at(i, 0)) + "=" + ShowValue(r.at(i, 1)));
        // Sorting makes the comparison independent of the order in which the entries are listed.
        std::sort(items.begin(), items.end());
        return items;
    }
    // Set once in the constructor from the sheet that excel.AddSheet returned.
    standin::Sheet* calc;
};

using Strings = std::vector<std::string>;

// ------------------------------------------------------------------ SETMEM and GETMEM

TEST_F(ValueMemoryTest, StoredArraySurvivesTheFreeingOfEveryCopyHandedOut) {
    // Holds one cell of each kind the store must copy (number, text, boolean, error, empty) plus a
    // 300-character text.
    const std::vector<Value> cells = {N(1), T("pear"), B(true), E(xlerrDiv0), Empty(), T(std::string(300, 'x'))};
    // SETMEM hands back the value unchanged, as an array (not collapsed).
    Reading set = CallRead(SETMEM_12, {Grid(3, 2, cells)});  // freed through xlAutoFree12
    // These are ASSERTs, so a collapsed or wrongly sized answer stops the test before any cell
    // past its end is read.
    ASSERT_EQ(set.rows, 3);
    ASSERT_EQ(set.cols, 2);
    // The first GETMEM answer is freed before the second is taken, so the stored array must not
    // share storage with any copy handed out.
    for (int round = 0; round < 2; ++round) {
        Reading got = CallRead(GETMEM_12, {});
        ASSERT_EQ(got.rows, 3) << round;
        ASSERT_EQ(got.cols, 2) << round;
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_TRUE(SameValue(got.cells[i], cells[i])) << "round " << round << " cell " << i;
    }
    // Under SetID "n" the 7 gets a key of its own and is read back as a plain value, not as a 1 x
    // 1 array.
    EXPECT_EQ(Call(SETMEM_12, {Num(7), Str("n")}), "7") << "a single value stays single";
    EXPECT_EQ(Call(GETMEM_12, {Str("n")}), "7");
}

TEST_F(ValueMemoryTest, CallingRangeAndSetIdMakeTheKeyAndNoTwoCallsShareOne) {
    // Pairs of calls whose parts, joined without a separator, would spell the
    // same key: B3 "1A" and U3 "A" (R3C2 1A, R3C21 A), A1 "1" and K1 "" (R1C1 1,
    // R1C11), a range B3:C4 "A" and a cell with SetID ":R4C3A".
    struct Site {
        // These are 0-based rows and columns of the calling range; for a single cell, r2 and c2
        // equal r1 and c1.
        int r1, c1, r2, c2;
        Oper id;
    };
    std::vector<Site> sites;
    sites.push_back({2, 1, 2, 1, Str("1A")});
    sites.push_back({2, 20, 2, 20, Str("A")});
    sites.push_back({0, 0, 0, 0, Str("1")});
    sites.push_back({0, 10, 0, 10, Str("")});
    sites.push_back({2, 1, 3, 2, Oper::Missing()});
    sites.push_back({2, 1, 2, 1, Str(":R4C3A")});
    // Site i stores 100 + i. If two sites shared a key, the later write would replace the earlier
    // one, and the read-back below would show the wrong number.
    for (size_t i = 0; i < sites.size(); ++i) {
        At(sites[i].r1, sites[i].c1, sites[i].r2, sites[i].c2);
        CallRead(SETMEM_12, {Num(100.0 + i), sites[i].id});
    }
    // Every site is read back only after all the writes are done, so any overwrite between
    // colliding keys is visible.
    for (size_t i = 0; i < sites.size(); ++i) {
        At(sites[i].r1, sites[i].c1, sites[i].r2, sites[i].c2);
        EXPECT_EQ(Call(GETMEM_12, {sites[i].id}), std::to_string(100 + i)) << "site " << i;
    }
    // F6 (row 5, column 5) never stored anything under "1A".
    At(5, 5);
    EXPECT_EQ(Call(GETMEM_12, {Str("1A")}), "#N/A") << "another calling cell has its own memory";
}

TEST_F(ValueMemoryTest, SetIdForms) {
    struct Case {
        Oper setId, getId;
        const char* want;
    };
    // Each case stores 1 under setId and reads back with getId. An answer of "1" means the two
    // name the same key; "#N/A" means they do not.
    const Case cases[] = {
        {Oper::Missing(), Str("A"), "1"},       // omitted: "A"
        {Oper::Nil(), Oper::Missing(), "1"},    // an empty cell: "A"
        {Num(1), Str("1.000000"), "1"},         // a number: six decimals
        {Num(-0.0), Num(0), "1"},               // -0 is 0
        {Bool(true), Str("TRUE"), "1"},
        {Str("total"), Str("Total"), "1"},      // letter case ignored
        {Str(""), Oper::Missing(), "#N/A"},     // an empty text stays empty, not "A"
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // SetMemStore is emptied before each case, so a key written by an earlier case cannot
        // satisfy this case's GETMEM.
        WriteStore([] { SetMemStore.clear(); });
        CallRead(SETMEM_12, {Num(1), cases[i].setId});
        EXPECT_EQ(Call(GETMEM_12, {cases[i].getId}), cases[i].want) << "case " << i;
    }
    // An error value given as the SetID is refused with a message instead of being turned into a
    // key.
    EXPECT_EQ(Call(GETMEM_12, {Err(xlerrNA)}), "#ERROR: Expected string for SetID");
}

TEST_F(ValueMemoryTest, WithoutACallingRangeBothAnswerNA) {
    // With no calling range, no key can be formed.
    standin::Excel::ClearCaller();
    EXPECT_EQ(Call(SETMEM_12, {Num(1)}), "#N/A");
    EXPECT_EQ(Call(GETMEM_12, {}), "#N/A");
}

TEST_F(ValueMemoryTest, SetMemWaitsForTheLockInsteadOfLosingItsWrite) {
    // While reader holds the store, SETMEM on the other thread has to block.
    store_lock_support::LockHolder reader(false);
    auto set = std::async(std::launch::async, [&] {
        // The calling range is kept per thread, so the async thread sets its own.
        At(2, 1);
        return Call(SETMEM_12, {Num(42)});
    });
    EXPECT_EQ(set.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "a write is never given up after the writers' usual deadline";
    // Once reader lets go, the blocked SETMEM completes and returns its value, and GETMEM then
    // shows the write was not dropped.
    reader.Release();
    EXPECT_EQ(set.get(), "42");
    EXPECT_EQ(Call(GETMEM_12, {}), "42") << "the value was stored";
}

TEST_F(ValueMemoryTest, NeitherCallsExcelWhileHoldingTheStoreLock) {
    store_lock_support::CallbackWatch watch;
    CallRead(SETMEM_12, {Grid(1, 2, {N(1), N(2)})});
    EXPECT_EQ(Call(GETMEM_12, {}), "{1,2}");
    // Calls() must be above zero; otherwise CallsUnderLock() being zero would prove nothing.
    EXPECT_GT(watch.Calls(), 0);
    EXPECT_EQ(watch.CallsUnderLock(), 0);
}

// ------------------------------------------------------------------ the text store from a sheet

TEST_F(ValueMemoryTest, PutRowIdStringStoresRowsUntilTheFirstEmptyKey) {
    // Keys as texts; numbers with six decimals; positions as numbers, their whole part.
    EXPECT_EQ(Call(Put_RowIDString_12, {Grid(9, 2, {T("a"), N(1), T("b"), T("2"), T(""), N(7), N(12), B(true),
                                                    T("max"), N(2147483647.9), T("min"), N(-2147483648.5), T("neg"),
                                                    N(-2.9), T("err"), E(xlerrNA), B(false), N(3.9)})}),
              "1");
    // Nine rows give nine entries. The empty-text key is kept and listed as "=7", so an empty text
    // does not end the list. TRUE as a position gives 1, the error gives 0, 2147483647.9 gives
    // 2147483647 and -2.9 gives -2.
    EXPECT_EQ(Listing(), (Strings{"12.000000=1", "=7", "FALSE=3", "a=1", "b=2", "err=0", "max=2147483647",
                                  "min=-2147483648", "neg=-2"}));

    // Reading stops at the empty cell in the second row, so c is added but d is not: 9 + 1 = 10
    // entries.
    EXPECT_EQ(Call(Put_RowIDString_12, {Grid(3, 2, {T("c"), N(3), Empty(), N(4), T("d"), N(5)})}), "1");
    EXPECT_EQ(Get_RowIDString_Count(), 10) << "an empty key cell ends the list: d is not stored";

    EXPECT_EQ(Call(Put_RowIDString_12, {Column({T("e"), T("f")})}), "#ERROR: Array index out of range");
    EXPECT_EQ(Call(Put_RowIDString_12, {Str("e")}), "#ERROR: Array index out of range");
    EXPECT_EQ(Get_RowIDString_Count(), 10) << "a list without positions stores nothing";
    // An omitted list is not an error.
    EXPECT_EQ(Call(Put_RowIDString_12, {}), "1");
}

TEST_F(ValueMemoryTest, PutRowIdStringRefusesAPositionNoIntHolds) {
    // Once stored as 0 without a word. The rows before the refused one stay
    // stored (an empty store lists as #VALUE!).
    struct Case {
        const char* label;
        Oper list;
        std::string answer;
        Strings stored;
    } cases[] = {
        {"2^31", Grid(2, 2, {T("a"), N(2147483648.0), T("b"), N(-1e308)}),
         "#ERROR: Expected long integer for vCellIDString[1, 2]", {"#VALUE!"}},
        {"-1E308 after a good row", Grid(2, 2, {T("a"), N(5), T("b"), N(-1e308)}),
         "#ERROR: Expected long integer for vCellIDString[2, 2]", {"a=5"}},
        {"a numeric text beyond the range", Grid(1, 2, {T("c"), T("3e9")}),
         "#ERROR: Expected long integer for vCellIDString[1, 2]", {"#VALUE!"}},
        {"just below -2^31", Grid(1, 2, {T("d"), N(-2147483649.0)}),
         "#ERROR: Expected long integer for vCellIDString[1, 2]", {"#VALUE!"}},
    };
    // Each case starts from an empty store, so its listing reflects that case alone. The message
    // gives the 1-based row and column of the refused cell: [2, 2] when the good row a=5 came
    // first, and that row stays stored. 2147483648 is one past the largest int32, 2147483647.
    for (const Case& c : cases) {
        EXPECT_EQ(Destroy_RowIDString(), 1);
        EXPECT_EQ(Call(Put_RowIDString_12, {c.list}), c.answer) << c.label;
        EXPECT_EQ(Listing(), c.stored) << c.label;
    }
}

TEST_F(ValueMemoryTest, EraseAndListing) {
    EXPECT_EQ(Call(Get_RowIdString_12, {}), "#VALUE!") << "an empty store";
    CallRead(Put_RowIDString_12, {Grid(2, 2, {T("a"), N(1), T("b"), N(2)})});
    EXPECT_EQ(Call(Get_RowIdString_12, {}).front(), '{') << "listed as an array";
    // Erase takes a column of keys: the absent zz is skipped without failing the call, and a is
    // removed.
    EXPECT_EQ(Call(Erase_RowIDString_12, {Column({T("zz"), T("a")})}), "1") << "an absent key is ignored";
    EXPECT_EQ(Call(Get_RowIdString_12, {}), "{b,2}") << "one entry stays a 1 x 2 array";
    EXPECT_EQ(Destroy_RowIDString(), 1);
    EXPECT_EQ(Call(Get_RowIdString_12, {}), "#VALUE!");

    // A named memory's key holds its name and more: one longer than a cell
    // holds is listed as #VALUE!, never cut.
    ASSERT_TRUE(StoreRowIDString(L"[Book1]!R" + std::wstring(32767, L'n') + L"7", 3));
    // The key "[Book1]!R" followed by 32,767 n's and "7" is longer than a cell holds, so its key
    // cell becomes #VALUE! while its position 3 is listed unchanged.
    EXPECT_EQ(Call(Get_RowIdString_12, {}), "{#VALUE!,3}");
    EXPECT_EQ(Destroy_RowIDString(), 1);

    // With functionWizardOpen set, Put_RowIDString_12 answers #N/A and stores nothing.
    excel.functionWizardOpen = true;
    EXPECT_EQ(Call(Put_RowIDString_12, {Grid(1, 2, {T("w"), N(1)})}), "#N/A");
    EXPECT_EQ(Get_RowIDString_Count(), 0) << "not run while the Function Arguments dialog is open";
}

// ------------------------------------------------------------------ C exports

TEST_F(ValueMemoryTest, PutAndCountExportReturnCodes) {
    // The id 4 appears twice, so storing the first two pairs gives the row store two positions for
    // one id.
    const int32_t ids[] = {4, 4, 9}, positions[] = {7, 9, 1};
    struct Case {
        int32_t (*put)(const int32_t*, const int32_t*, int32_t);
        const int32_t* ids;
        const int32_t* positions;
        int32_t count, want;
    };
    // Counts of 0 and -5 store nothing yet still return 1, while a null id or position array with
    // a count of 1 returns -1. The column store takes all three pairs: 4→7, 4→9 and 9→1.
    const Case cases[] = {
        {Put_RowIDLongs, ids, positions, 2, 1},  {Put_ColIDLongs, ids, positions, 3, 1},
        {Put_RowIDLongs, ids, positions, 0, 1},  {Put_RowIDLongs, ids, positions, -5, 1},
        {Put_RowIDLongs, nullptr, positions, 1, -1}, {Put_ColIDLongs, ids, nullptr, 1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.put(c.ids, c.positions, c.count), c.want) << c.count;
    // The row store received (4, 7) then (4, 9), which leaves one entry: id 4 at position 9.
    EXPECT_EQ(LookupRowIDLong(4), 9) << "the later pair of an id wins";
    EXPECT_EQ(Get_RowIDLong_Count(), 1);
    // The column store ends with two ids, 4 and 9, so its count is 2.
    EXPECT_EQ(Get_ColIDLong_Count(), 2);
    EXPECT_EQ(LookupColIDLong(9), 1);
}

TEST_F(ValueMemoryTest, GetLongsWritesNoMoreThanTheCallerCounted) {
    const int32_t ids[] = {1, 2, 3}, positions[] = {10, 20, 30};
    ASSERT_EQ(Put_RowIDLongs(ids, positions, 2), 1);
    const int32_t counted = Get_RowIDLong_Count();
    ASSERT_EQ(counted, 2);
    // Each vector has one slot beyond the counted size, preset to -7, so any write past the count
    // would show.
    std::vector<int32_t> outIds(counted + 1, -7), outPositions(counted + 1, -7);  // one guard slot each

    EXPECT_EQ(Get_RowIDLongs(outIds.data(), outPositions.data()), 1);
    std::vector<std::pair<int32_t, int32_t>> pairs = {{outIds[0], outPositions[0]}, {outIds[1], outPositions[1]}};
    // Sorting first lets the pairs come back in any order.
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{1, 10}, {2, 20}}));

    // A recalculation adds a position between the count and the read.
    ASSERT_EQ(Put_RowIDLongs(ids + 2, positions + 2, 1), 1);
    // The count was 2 but the store now holds 3, so the read refuses with -1 rather than write
    // three pairs into room for two.
    EXPECT_EQ(Get_RowIDLongs(outIds.data(), outPositions.data()), -1) << "the caller must count again";
    EXPECT_EQ(outIds[2], -7) << "nothing written past the counted size";
    EXPECT_EQ(outPositions[2], -7);
    ASSERT_EQ(Get_RowIDLong_Count(), 3);
    // After counting again on this thread (3), a read into three slots succeeds.
    outIds.assign(3, 0), outPositions.assign(3, 0);
    EXPECT_EQ(Get_RowIDLongs(outIds.data(), outPositions.data()), 1);

    // Counted on another thread only: nothing is known about this thread's arrays.
    ASSERT_EQ(Put_ColIDLongs(ids, positions, 1), 1);
    EXPECT_EQ(Get_ColIDLong_Count(), 1);
    // The count of 1 was taken on the main thread. This thread never counted, so Get_ColIDLongs
    // answers -1 and writes nothing, whether or not its arrays are null.
    std::thread([] {
        int32_t one = -7, other = -7;
        EXPECT_EQ(Get_ColIDLongs(&one, &other), -1);
        EXPECT_EQ(one, -7);
        EXPECT_EQ(Get_ColIDLongs(nullptr, &other), -1);
    }).join();
}

TEST_F(ValueMemoryTest, DestroyGivesUpAfterItsWaitAndKeepsTheEntries) {
    const int32_t id = 5, position = 6;
    ASSERT_EQ(Put_RowIDLongs(&id, &position, 1), 1);
    ASSERT_EQ(Put_ColIDLongs(&id, &position, 1), 1);
    CallRead(Put_RowIDString_12, {Grid(1, 2, {T("k"), N(1)})});
    {
        // While writer holds the store lock for this block, each Destroy gives up with -1.
        store_lock_support::LockHolder writer(true);
        for (auto destroy : {Destroy_RowIDLong, Destroy_ColIDLong, Destroy_RowIDString, Destroy_Used_TopBottom})
            EXPECT_EQ(destroy(), -1);
    }
    // All three counts are still 1, so the refused destroys removed nothing.
    EXPECT_EQ(Get_RowIDLong_Count(), 1);
    EXPECT_EQ(Get_ColIDLong_Count(), 1);
    EXPECT_EQ(Get_RowIDString_Count(), 1);
    // With the lock released, the same four destroys each return 1.
    for (auto destroy : {Destroy_RowIDLong, Destroy_ColIDLong, Destroy_RowIDString, Destroy_Used_TopBottom})
        EXPECT_EQ(destroy(), 1);
    EXPECT_EQ(Get_RowIDLong_Count() + Get_ColIDLong_Count() + Get_RowIDString_Count(), 0);
}

// The exports as VBA reaches them: by name, in the built module.
TEST(ValueMemoryExports, RoundTripThroughTheModulesExportedSymbols) {
    // RTLD_LOCAL keeps the module's symbols out of the global namespace; dlsym on this handle then
    // finds the module's own exports, not the ones linked into this test.
    void* module = dlopen(ORVANDEL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Put = int32_t (*)(const int32_t*, const int32_t*, int32_t);
    using Get = int32_t (*)(int32_t*, int32_t*);
    using NoArgs = int32_t (*)();
    auto put = reinterpret_cast<Put>(dlsym(module, "Put_ColIDLongs"));
    auto count = reinterpret_cast<NoArgs>(dlsym(module, "Get_ColIDLong_Count"));
    auto get = reinterpret_cast<Get>(dlsym(module, "Get_ColIDLongs"));
    auto destroy = reinterpret_cast<NoArgs>(dlsym(module, "Destroy_ColIDLong"));
    // dlsym returns null for a missing name, so all four lookups are checked before any of them is
    // called.
    ASSERT_TRUE(put && count && get && destroy);
    const int32_t ids[] = {3}, positions[] = {8};
    EXPECT_EQ(put(ids, positions, 1), 1);
    // Counting on this thread first lets the get call below succeed, since a get on a thread that
    // has not counted answers -1.
    ASSERT_EQ(count(), 1);
    int32_t id = 0, position = 0;
    EXPECT_EQ(get(&id, &position), 1);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(position, 8);
    EXPECT_EQ(destroy(), 1);
    EXPECT_EQ(count(), 0);
    dlclose(module);
}

}  // namespace
