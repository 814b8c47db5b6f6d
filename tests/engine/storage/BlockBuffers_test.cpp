// Buffers kept per thread: the smallest that fits is handed out, each only once; the list keeps
// the larger buffers when full and nothing over its cap.
#include "engine/storage/BlockBuffers.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

std::vector<uint8_t> WithCapacity(size_t capacity) {
    std::vector<uint8_t> buffer;
    buffer.reserve(capacity);
    return buffer;
}

// Empties the thread's keep so that each case starts from nothing.
void Drain() {
    while (ZDBBlockBuffers::Take(0).capacity() > 0) {
    }
}

TEST(BlockBuffers, TheSmallestThatFitsIsHandedOutOnce) {
    Drain();
    for (size_t capacity : {100, 5000, 70000})
        ZDBBlockBuffers::Give(WithCapacity(capacity));
    std::vector<uint8_t> taken = ZDBBlockBuffers::Take(4000);
    EXPECT_GE(taken.capacity(), 5000u);
    EXPECT_LT(taken.capacity(), 70000u);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(ZDBBlockBuffers::Take(80000).capacity(), 0u); // none fits: a new buffer's job
    EXPECT_GE(ZDBBlockBuffers::Take(4000).capacity(), 70000u);
    EXPECT_GE(ZDBBlockBuffers::Take(0).capacity(), 100u);
    EXPECT_EQ(ZDBBlockBuffers::Take(0).capacity(), 0u);
}

TEST(BlockBuffers, AFullListKeepsTheLargerBuffersAndNothingOverTheCap) {
    Drain();
    std::vector<uint8_t> used = WithCapacity(10);
    used.push_back(7);
    ZDBBlockBuffers::Give(std::move(used));
    EXPECT_TRUE(ZDBBlockBuffers::Take(0).empty()); // given back cleared
    ZDBBlockBuffers::Give(WithCapacity((size_t{1} << 20) + 1));
    EXPECT_EQ(ZDBBlockBuffers::Take(0).capacity(), 0u);
    for (size_t capacity : {1000, 2000, 3000, 4000, 500, 8000})
        ZDBBlockBuffers::Give(WithCapacity(capacity));
    std::vector<size_t> kept;
    for (std::vector<uint8_t> b; (b = ZDBBlockBuffers::Take(0)).capacity() > 0;)
        kept.push_back(b.capacity());
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_GE(kept.front(), 2000u); // 500 and 1000 made way for larger ones
}

// Buffers given back on a thread that ends go with it; another thread keeps its own.
TEST(BlockBuffers, EachThreadKeepsItsOwn) {
    Drain();
    std::thread([] { ZDBBlockBuffers::Give(WithCapacity(4096)); }).join();
    EXPECT_EQ(ZDBBlockBuffers::Take(0).capacity(), 0u);
}

} // namespace
