// The engine memory manager: frame, accounting, limit and the guard checks.
#include "engine/base/ZDBMemoryManager.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Runs the action and requires an EZDBException with this exact message and native error;
// returning normally is a failure.
void ExpectError(const std::function<void()>& action, const std::string& message, int32_t code) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.Message(), message);
        EXPECT_EQ(e.NativeError(), code);
    }
}

} // namespace

TEST(TZDBMemoryManager, BlockIsFramedAndCounted) {
    TZDBMemoryManager memory;
    // The pointer handed out is 16-byte aligned and framed. The requested size is stored
    // little-endian nine bytes before it, a head guard fills the four bytes just before it, and a
    // tail guard fills the four bytes just after the requested size.
    auto* p = static_cast<uint8_t*>(memory.Allocate(100));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(zdb::LoadLE<int32_t>(p - 9), 100);
    EXPECT_EQ(zdb::LoadLE<uint32_t>(p - 4), 0xACCACCACu);
    EXPECT_EQ(zdb::LoadLE<uint32_t>(p + 100), 0xACCEACCEu);
    EXPECT_EQ(memory.BlockSize(p), 100);
    EXPECT_EQ(memory.AllocatedSize(), 100);
    void* q = memory.AllocateZeroed(33);
    EXPECT_EQ(memory.AllocatedSize(), 133);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(q), static_cast<uint8_t*>(q) + 33),
              std::vector<uint8_t>(33, 0));
    memory.Free(p);
    // Free takes the pointer by reference and clears it.
    EXPECT_EQ(p, nullptr);
    memory.Free(q);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(memory.AllocatedSize(), 0);
}

TEST(TZDBMemoryManager, NullPointer) {
    TZDBMemoryManager memory;
    void* p = nullptr;
    memory.Free(p);
    EXPECT_EQ(memory.BlockSize(nullptr), 0);
    // Reallocating a null pointer allocates a fresh block of the requested size.
    memory.Reallocate(p, 10, true);
    EXPECT_EQ(memory.BlockSize(p), 10);
    memory.Free(p);
}

TEST(TZDBMemoryManager, ZeroAndNegativeSizes) {
    TZDBMemoryManager memory;
    ExpectError([&] { memory.Allocate(0); }, "Cannot allocate 0 bytes - Native error: 30286",
                30286);
    ExpectError([&] { memory.Allocate(-5); },
                "GetMem error: Invalid block size -5 - Native error: 30015", 30015);
    EXPECT_EQ(memory.AllocatedSize(), 0);
}

TEST(TZDBMemoryManager, LimitRefusesWhatWouldPassIt) {
    TZDBMemoryManager memory;
    memory.SetMemoryLimit(100);
    void* a = memory.Allocate(60);
    // The 60 bytes already held plus 41 would be 101, above the limit of 100, so the request is
    // refused and the count stays at 60. Adding 40 reaches exactly 100 and is granted.
    ExpectError([&] { memory.Allocate(41); },
                "Memory limit exceeded (Limit = 100 bytes) - Native error: 30004", 30004);
    EXPECT_EQ(memory.AllocatedSize(), 60);
    void* b = memory.Allocate(40);
    EXPECT_EQ(memory.AllocatedSize(), 100);
    memory.Free(a);
    memory.Free(b);
    // With the limit set to 0, 1000 bytes are granted.
    memory.SetMemoryLimit(0);
    b = memory.Allocate(1000);
    memory.Free(b);
}

TEST(TZDBMemoryManager, AvailableMemoryIsCappedByTheLimit) {
    TZDBMemoryManager memory;
    const int64_t available = memory.AvailableMemory();
    EXPECT_GT(available, 0);
    memory.SetMemoryLimit(1000);
    EXPECT_EQ(memory.AvailableMemory(), 1000);
    // A limit above what is available does not raise the figure: with four times the earlier value
    // set, the result stays within twice that value.
    memory.SetMemoryLimit(available * 4);
    EXPECT_LE(memory.AvailableMemory(), available * 2);
}

// The block goes back to the heap before the overrun is reported (the sanitizer run would see
// a leak otherwise).
TEST(TZDBMemoryManager, OverrunIsReportedAfterTheBlockIsFreed) {
    TZDBMemoryManager memory;
    auto* p = static_cast<uint8_t*>(memory.Allocate(16));
    // Writes one byte past the 16 requested, into the tail guard.
    p[16] = 0;
    ExpectError([&] { memory.Free(p); }, "Memory overrun detected - Native error: 30137", 30137);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(memory.AllocatedSize(), 0);
}

TEST(TZDBMemoryManager, InvalidPointersAreRefused) {
    TZDBMemoryManager memory;
    auto* block = static_cast<uint8_t*>(memory.Allocate(64));
    std::memset(block, 0x55, 64);
    // A pointer into the middle of a block is refused by Free, Reallocate and BlockSize, each with
    // its own code, and Free leaves the pointer unchanged.
    void* inside = block + 32;
    ExpectError([&] { memory.Free(inside); }, "Invalid pointer - Native error: 30001", 30001);
    EXPECT_EQ(inside, block + 32);
    ExpectError([&] { memory.Reallocate(inside, 8, false); },
                "Invalid pointer - Native error: 30002", 30002);
    ExpectError([&] { memory.BlockSize(inside); }, "Invalid pointer - Native error: 30005", 30005);

    // A head guard overwritten from before the block.
    block[-1] ^= 0xFF;
    // With the head guard broken, the block is refused as an invalid pointer rather than freed,
    // and the pointer stays set. Restoring the byte makes it freeable again, with the count
    // unchanged in between.
    ExpectError([&] { memory.Free(block); }, "Invalid pointer - Native error: 30001", 30001);
    EXPECT_NE(block, nullptr);
    block[-1] ^= 0xFF;
    EXPECT_EQ(memory.AllocatedSize(), 64);
    memory.Free(block);
    EXPECT_EQ(memory.AllocatedSize(), 0);
}

TEST(TZDBMemoryManager, ReallocateKeepsContents) {
    TZDBMemoryManager memory;
    auto* p = static_cast<uint8_t*>(memory.Allocate(4));
    std::memcpy(p, "abcd", 4);
    // Growing keeps the first four bytes and, with true, zeros the new four. Shrinking to 2 keeps
    // the first two, and the count follows the new size.
    memory.Reallocate(p, 8, true);
    EXPECT_EQ(memory.BlockSize(p), 8);
    EXPECT_EQ(std::memcmp(p, "abcd\0\0\0\0", 8), 0);
    memory.Reallocate(p, 2, false);
    EXPECT_EQ(memory.BlockSize(p), 2);
    EXPECT_EQ(std::memcmp(p, "ab", 2), 0);
    EXPECT_EQ(memory.AllocatedSize(), 2);
    memory.Free(p);
}

TEST(TZDBMemoryManager, FailedReallocateLeavesTheOldBlock) {
    TZDBMemoryManager memory;
    memory.SetMemoryLimit(100);
    auto* p = static_cast<uint8_t*>(memory.Allocate(60));
    p[0] = 42;
    uint8_t* const old = p;
    // Even a smaller size is refused here: the new block of 50 counts while the old 60 is still
    // held, 110 against the limit of 100. The inner error is wrapped in a ReallocMem error with
    // code 30014, and the old block stays as it was.
    ExpectError([&] { memory.Reallocate(p, 50, true); },
                "ReallocMem error: Memory limit exceeded (Limit = 100 bytes) - Native error: 30004 "
                "- Native error: 30014",
                30014);
    EXPECT_EQ(p, old);
    EXPECT_EQ(p[0], 42);
    EXPECT_EQ(memory.AllocatedSize(), 60);
    memory.Free(p);
}

TEST(TZDBMemoryManager, ReallocateReportsAnOverrunOfTheOldBlock) {
    TZDBMemoryManager memory;
    auto* p = static_cast<uint8_t*>(memory.Allocate(8));
    std::memcpy(p, "12345678", 8);
    p[8] = 0;
    // The overrun of the old block is reported, wrapped like the limit error, only after the move:
    // the pointer already names the new 16-byte block holding the eight bytes, and only that block
    // is counted.
    ExpectError([&] { memory.Reallocate(p, 16, false); },
                "ReallocMem error: Memory overrun detected - Native error: 30137 - Native error: "
                "30014",
                30014);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memory.BlockSize(p), 16);
    EXPECT_EQ(std::memcmp(p, "12345678", 8), 0);
    EXPECT_EQ(memory.AllocatedSize(), 16);
    memory.Free(p);
}

// Concurrent allocations never pass the limit together and the count ends where it began.
TEST(TZDBMemoryManager, CounterIsExactUnderConcurrency) {
    TZDBMemoryManager memory;
    // The limit leaves room for exactly one 100-byte block per thread, so no allocation should be
    // refused. A refusal would throw out of the thread function and end the process.
    memory.SetMemoryLimit(4 * 100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&memory] {
            for (int i = 0; i < 2000; ++i) {
                void* p = memory.Allocate(100);
                memory.Free(p);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(memory.AllocatedSize(), 0);
}

TEST(TZDBMemoryBuffer, ReturnsTheBlockOnEveryPath) {
    TZDBMemoryManager memory;
    try {
        // The buffer frees its block when the exception leaves the scope, which brings the count
        // back to zero.
        TZDBMemoryBuffer buffer(128, true, memory);
        EXPECT_EQ(buffer.Size(), 128);
        EXPECT_EQ(buffer.Data()[127], 0);
        EXPECT_EQ(memory.AllocatedSize(), 128);
        throw std::runtime_error("leave early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(memory.AllocatedSize(), 0);

    TZDBMemoryBuffer buffer(8, false, memory);
    buffer.Data()[8] = 0;
    // Release reports an overrun as Free does, but the block has already been returned and the
    // buffer's data pointer is null.
    ExpectError([&] { buffer.Release(); }, "Memory overrun detected - Native error: 30137", 30137);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(memory.AllocatedSize(), 0);
}
