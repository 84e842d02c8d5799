// The process-wide stores and the waiting rules of their lock.
#include <gtest/gtest.h>

#include <future>
#include <utility>

#include "memory/stores.h"
#include "store_lock_support.h"

namespace {

// Every test starts and ends with all four stores emptied, so no entry passes from one test to the
// next. DestroyStore returning 1 is success; the tests below show it returns -1 when the lock
// cannot be had.
class StoresTest : public ::testing::Test {
protected:
    void SetUp() override { EmptyAll(); }
    void TearDown() override { EmptyAll(); }
    // A failing ASSERT here returns only from this helper, not from the test, but gtest still
    // marks the test failed.
    static void EmptyAll() {
        ASSERT_EQ(DestroyStore(RowIDStringStore), 1);
        ASSERT_EQ(DestroyStore(RowIDLongStore), 1);
        ASSERT_EQ(DestroyStore(ColIDLongStore), 1);
        ASSERT_EQ(DestroyStore(UsedTopBottomCache), 1);
    }
};

using store_lock_support::LockHolder;

TEST_F(StoresTest, WritesReplaceAndLookupsAreExact) {
    EXPECT_TRUE(StoreRowIDString(L"[Book1]Data!R5", 3));
    EXPECT_TRUE(StoreRowIDString(L"[Book1]Data!R5", 8));
    EXPECT_EQ(LookupRowIDString(L"[Book1]Data!R5"), 8) << "the second write wins";
    EXPECT_EQ(LookupRowIDString(L"[book1]data!r5"), -1) << "keys compare with their letter case";
    EXPECT_EQ(LookupRowIDString(L""), -1);

    EXPECT_TRUE(StoreRowIDLong(4, 7));
    EXPECT_TRUE(StoreColIDLong(4, 9));
    EXPECT_EQ(LookupRowIDLong(4), 7) << "row and column stores are separate";
    EXPECT_EQ(LookupColIDLong(4), 9);
    EXPECT_EQ(LookupRowIDLong(5), -1);

    // Seeded with -1 so that the equality check below passes only if the successful find wrote
    // both rows.
    UsedRows rows{-1, -1};
    EXPECT_FALSE(FindUsedTopBottom(L"[Book1]Data", rows));
    EXPECT_TRUE(StoreUsedTopBottom(L"[Book1]Data", {4, 103}));
    ASSERT_TRUE(FindUsedTopBottom(L"[Book1]Data", rows));
    EXPECT_EQ(rows, UsedRows(4, 103));
}

TEST_F(StoresTest, WriterBehindALongReaderGivesUpAndStoresNothing) {
    ASSERT_TRUE(StoreRowIDString(L"key", 1));
    LockHolder reader(false);
    // The reader keeps the lock until released, so each writer must give up on its own.
    EXPECT_FALSE(StoreRowIDString(L"key", 2));
    EXPECT_FALSE(StoreRowIDLong(1, 2));
    EXPECT_FALSE(StoreColIDLong(1, 2));
    EXPECT_FALSE(StoreUsedTopBottom(L"[Book1]Data", {0, 1}));
    EXPECT_EQ(LookupRowIDString(L"key"), 1) << "readers still get through";
    // Release unblocks the holder thread and joins it, so everything after this runs with
    // StoreLock free. The refused writes to both id stores left nothing behind, which is why they
    // read -1.
    reader.Release();

    EXPECT_EQ(LookupRowIDLong(1), -1);
    EXPECT_EQ(LookupColIDLong(1), -1);
    EXPECT_TRUE(StoreRowIDString(L"key", 2)) << "the next write after the reader left succeeds";
    EXPECT_EQ(LookupRowIDString(L"key"), 2);
}

TEST_F(StoresTest, EmptyingBehindALongWriterFailsAndKeepsEntries) {
    ASSERT_TRUE(StoreRowIDString(L"a", 1));
    ASSERT_TRUE(StoreRowIDLong(2, 3));
    {
        // An exclusive holder refuses emptying as well. The end of the block runs the destructor,
        // which frees the lock before the lookups below.
        LockHolder writer(true);
        EXPECT_EQ(DestroyStore(RowIDStringStore), -1);
        EXPECT_EQ(DestroyStore(RowIDLongStore), -1);
    }
    EXPECT_EQ(LookupRowIDString(L"a"), 1);
    EXPECT_EQ(LookupRowIDLong(2), 3);
    EXPECT_EQ(DestroyStore(RowIDStringStore), 1);
    EXPECT_EQ(LookupRowIDString(L"a"), -1);
    EXPECT_EQ(LookupRowIDLong(2), 3) << "only the named store is emptied";
}

TEST_F(StoresTest, ReadersRunTogether) {
    // While a reader is inside, another reader gets in at once and a writer
    // does not: asked from another thread, without waiting on any clock.
    const auto [readerIn, writerIn] = WithSharedStore([] {
        return std::async(std::launch::async, [] {
                   const bool reader = StoreLock.try_lock_shared();
                   // The shared hold is dropped before the exclusive try, so only the outer reader
                   // can keep the writer out. Each success is undone at once, so the probe leaves
                   // the lock as it found it.
                   if (reader) StoreLock.unlock_shared();
                   const bool writer = StoreLock.try_lock();
                   if (writer) StoreLock.unlock();
                   return std::pair(reader, writer);
               }).get();
    });
    EXPECT_TRUE(readerIn);
    EXPECT_FALSE(writerIn);
}

}  // namespace
