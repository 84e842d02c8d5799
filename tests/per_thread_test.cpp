// xll::PerThread: one object per declaration and thread, made on first use
// and destroyed whole when its thread ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "toolkit/per_thread.h"

namespace {

std::atomic<int> gDestroyed{0}, gWhole{0};

struct Tracked {
    char marker[24] = "per-thread object here!";
    std::u32string text;
    ~Tracked() {
        ++gDestroyed;
        if (std::strcmp(marker, "per-thread object here!") == 0 && text == std::u32string(40, U'x')) ++gWhole;
    }
};

constinit xll::PerThread<Tracked> tFirst, tSecond;

TEST(PerThread, EachDeclarationAndThreadHasItsOwnObjectDestroyedWholeAtTheThreadsEnd) {
    gDestroyed = gWhole = 0;
    Tracked* mainFirst = &tFirst.Get();
    EXPECT_NE(mainFirst, &tSecond.Get());
    EXPECT_EQ(mainFirst, &*tFirst);  // the same object on the next use
    Tracked* otherFirst = nullptr;
    std::thread([&] {
        otherFirst = &tFirst.Get();
        tFirst->text = tSecond->text = std::u32string(40, U'x');
    }).join();
    EXPECT_NE(otherFirst, mainFirst);
    EXPECT_EQ(gDestroyed, 2);
    EXPECT_EQ(gWhole, 2);
}

}  // namespace
