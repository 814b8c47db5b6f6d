// The buffers values are read into: kept by the thread and handed to the next value once the
// last holder of a value lets go, never while someone still holds it.
#include "engine/tables/BlobValue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(BlobValueBytes, AFreedBufferServesTheNextValueThatFits) {
    auto first = TZDBBlobValue::NewBytes(30000);
    ASSERT_EQ(first->Size(), 30000);
    ASSERT_GE(first->Capacity(), 30000);
    const uint8_t* memory = first->Data();
    // Held by a value and a stream: the buffer goes back only when both let go.
    auto stream = first;
    first.reset();
    auto whileHeld = TZDBBlobValue::NewBytes(100);
    EXPECT_NE(whileHeld->Data(), memory);
    stream.reset();
    auto next = TZDBBlobValue::NewBytes(5000);
    EXPECT_EQ(next->Data(), memory);
    EXPECT_EQ(next->Size(), 5000);
}

TEST(BlobValueBytes, SizesFromNoneToBeyondWhatIsKept) {
    for (int32_t size : {0, 1, 65536, 65537, 1 << 20, (1 << 20) + 1, 3 << 20}) {
        SCOPED_TRACE(size);
        auto bytes = TZDBBlobValue::NewBytes(size);
        EXPECT_EQ(bytes->Size(), size);
        EXPECT_GE(bytes->Capacity(), size);
        if (size > 0) {
            bytes->Data()[0] = 1;
            bytes->Data()[size - 1] = 2; // the whole size is usable (the sanitizer build checks)
        }
    }
    // A buffer taken for a small value is not given to a larger one it cannot hold.
    auto small = TZDBBlobValue::NewBytes(10);
    const int32_t capacity = small->Capacity();
    small.reset();
    auto large = TZDBBlobValue::NewBytes(capacity + 1);
    EXPECT_GE(large->Capacity(), capacity + 1);
}

// A value read on one thread may be let go on another (the cursor's owner moved on): the
// buffer goes to that thread's keep or back to the heap, never to both.
TEST(BlobValueBytes, ValuesLetGoOnOtherThreadsAndAfterTheirEnd) {
    std::vector<std::shared_ptr<TZDBMemoryBuffer>> values;
    for (int i = 0; i < 8; ++i)
        values.push_back(TZDBBlobValue::NewBytes(1000 * (i + 1)));
    std::thread other([&values] {
        for (int i = 0; i < 4; ++i)
            values[i].reset();
        auto kept = TZDBBlobValue::NewBytes(500);
        values[4] = std::move(kept); // outlives the thread's keep
    });
    other.join();
    values.clear();
    auto again = TZDBBlobValue::NewBytes(2000);
    EXPECT_EQ(again->Size(), 2000);
}

} // namespace
