// Block-wise copying between streams, progress, and the block transfer routines' messages.
#include "engine/base/ZDBStream.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryManager.h"
#include "engine/base/ZDBMemoryStream.h"
#include "engine/base/ZDBStreamBlocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the action and passes only if it throws EZDBException with exactly this message and native
// error. Returning normally is a failure, and any other exception escapes to gtest, which also
// fails the test.
void ExpectError(const std::function<void()>& action, const std::string& message, int32_t code) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.Message(), message);
        EXPECT_EQ(e.NativeError(), code);
    }
}

// Empties the stream before writing, so a shorter text fully replaces longer earlier contents
// instead of leaving their tail behind.
void Fill(TZDBMemoryStream& stream, const std::string& text) {
    stream.SetSize(0);
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
}

// Copies the buffer from Memory() up to GetSize(), whatever the current position is.
std::string Contents(TZDBMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.GetSize()));
}

// A memory stream that takes at most `room` more bytes.
class TFullStream : public TZDBMemoryStream {
public:
    explicit TFullStream(int32_t room) : room_(room) {}
    // Stores only what room still allows and returns that shorter count, so callers see a short
    // write. With room 4, writing 10 stores 4 and returns 4, and every later write returns 0.
    int32_t Write(const void* buffer, int32_t count) override {
        const int32_t n = std::min(count, room_);
        room_ -= n;
        return TZDBMemoryStream::Write(buffer, n);
    }

private:
    int32_t room_;
};

// A memory stream that claims to be longer than it is.
class TLyingStream : public TZDBMemoryStream {
public:
    // Over-reports the size by 5, so a copy that trusts GetSize asks for more bytes than Read can
    // give: 5 stored bytes look like 10.
    int64_t GetSize() override { return TZDBMemoryStream::GetSize() + 5; }
};

// The repeating a to z makes each offset's byte predictable, so a copy started at the wrong offset
// or missing a block fails the comparison.
std::string Text(size_t size) {
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

} // namespace

class TZDBStreamTest : public ::testing::Test {
protected:
    // Records the manager's allocated size before the test, so TearDown can require the same total
    // afterwards.
    void SetUp() override { allocatedBefore = TZDBMemoryManager::Instance().AllocatedSize(); }
    // The copy buffer goes back to the memory manager on every path.
    void TearDown() override {
        EXPECT_EQ(TZDBMemoryManager::Instance().AllocatedSize(), allocatedBefore);
    }
    int64_t allocatedBefore = 0;
};

TEST_F(TZDBStreamTest, SaveToStreamCopiesInBlocksAndRestoresPositions) {
    {
        TZDBMemoryStream source;
        Fill(source, Text(250));
        // The copy still takes the whole source from offset 0, as the result shows; position 17
        // only has to come back afterwards.
        source.SetPosition(17);
        source.SetBlockSize(100);
        std::vector<double> progress;
        source.OnProgress = [&](double percent) { progress.push_back(percent); };
        TZDBMemoryStream target;
        Fill(target, "HEAD");
        // Writing starts at the target's position, so HEAD keeps HE, and the copy overwrites AD
        // and grows the target to 252 bytes.
        target.SetPosition(2);

        source.SaveToStream(target);

        EXPECT_EQ(Contents(target), "HE" + Text(250));
        EXPECT_EQ(source.GetPosition(), 17);
        EXPECT_EQ(target.GetPosition(), 2);
        // There is one report before the first block, then one per block of 100 out of 250 bytes
        // (100/250 = 40, 200/250 = 80, 250/250 = 100), then a final 100.
        EXPECT_EQ(progress, (std::vector<double>{0, 40, 80, 100, 100}));
    }
}

TEST_F(TZDBStreamTest, SaveToStreamOfAnEmptyStream) {
    TZDBMemoryStream source, target;
    std::vector<double> progress;
    source.OnProgress = [&](double percent) { progress.push_back(percent); };
    source.SaveToStream(target);
    EXPECT_EQ(target.GetSize(), 0);
    // With nothing to copy, only the opening 0 and the closing 100 are reported.
    EXPECT_EQ(progress, (std::vector<double>{0, 100}));
}

TEST_F(TZDBStreamTest, LoadFromStreamReplacesTheContents) {
    TZDBMemoryStream source, target;
    Fill(source, Text(200));
    Fill(target, "old contents that are longer than what comes");
    target.SetBlockSize(50);
    std::vector<double> progress;
    target.OnProgress = [&](double percent) { progress.push_back(percent); };

    // Copies 60 bytes from source offset 100 in blocks of 50, replaces the old and longer
    // contents, and leaves the target at position 0.
    target.LoadFromStream(source, 60, 100);

    EXPECT_EQ(Contents(target), Text(200).substr(100, 60));
    EXPECT_EQ(target.GetPosition(), 0);
    // Progress follows the source position over its size. After the first block of 50 the source
    // stands at 150 of 200, which is 75. After the remaining 10 it stands at 160 of 200, which is
    // 80. Then the final 100 follows.
    EXPECT_EQ(progress, (std::vector<double>{0, 75, 80, 100}));

    // With the default arguments, the whole 200-byte source is copied.
    target.LoadFromStream(source);
    EXPECT_EQ(Contents(target), Text(200));
}

TEST_F(TZDBStreamTest, ShortTransfersAreReported) {
    TZDBMemoryStream source;
    Fill(source, Text(10));
    TZDBMemoryStream target;
    // Asks for 20 bytes from a 10-byte source: the message shows the requested 20 as the block
    // size, with 10 read.
    ExpectError([&] { target.LoadFromStream(source, 20, 0); },
                "Cannot read from stream. Position = 10, Stream size = 10, Block size = 20, Bytes "
                "Read = 10 - Native error: 10148",
                10148);

    // The target takes only 4 of the 10 bytes, so loading fails on the write with 10149, while a
    // short read while loading gives 10148.
    TFullStream full(4);
    ExpectError([&] { full.LoadFromStream(source); },
                "Cannot write to stream. Position = 4, Stream size = 4, Block size = 10, Bytes "
                "Write = 4 - Native error: 10149",
                10149);

    TFullStream fullTarget(6);
    // When saving, the codes differ from loading: 10147 for a short write and 10146 for a short
    // read.
    ExpectError([&] { source.SaveToStream(fullTarget); },
                "Cannot write to stream. Position = 6, Stream size = 6, Block size = 10, Bytes "
                "Write = 6 - Native error: 10147",
                10147);

    TLyingStream lying;
    lying.Write("12345", 5);
    // The lying source claims 10 bytes, but only 5 can be read, so saving fails on the read.
    ExpectError([&] { lying.SaveToStream(target); },
                "Cannot read from stream. Position = 5, Stream size = 10, Block size = 10, Bytes "
                "Read = 5 - Native error: 10146",
                10146);

    // A negative start offset is refused with the load read code 10148, and the message shows the
    // source still at position 10 of 10.
    ExpectError([&] { target.LoadFromStream(source, 5, -3); },
                "Cannot set stream position to -3. Position = 10, Size = 10 - Native error: 10148",
                10148);
}

TEST_F(TZDBStreamTest, ZeroBlockSizeIsRefused) {
    TZDBMemoryStream a, b;
    Fill(a, "abc");
    a.SetBlockSize(0);
    // A block size of 0 is refused with 10418 when saving and with 10419 when loading.
    ExpectError([&] { a.SaveToStream(b); },
                "Stream block size = 0 is not allowed - Native error: 10418", 10418);
    ExpectError([&] { a.LoadFromStream(b); },
                "Stream block size = 0 is not allowed - Native error: 10419", 10419);
    // The refused load did not empty the stream a.
    EXPECT_EQ(Contents(a), "abc");
}

TEST_F(TZDBStreamTest, BlockRoutines) {
    TZDBMemoryStream stream;
    // The caller supplies the native error code, which appears in the message only when the
    // transfer fails.
    WriteBlock("abcdef", 6, stream, 12345);
    stream.SetPosition(0);
    char buffer[8] = {};
    ReadBlock(buffer, 6, stream, 12345);
    EXPECT_STREQ(buffer, "abcdef");
    SetStreamPosition(stream, 12345, 2);
    EXPECT_EQ(stream.GetPosition(), 2);
    // Reading 8 bytes from position 2 of 6 gets 4 and leaves the position at 6. The code is
    // right-aligned in five places, so 321 is preceded by two extra spaces.
    ExpectError([&] { ReadBlock(buffer, 8, stream, 321); },
                "Cannot read from stream. Position = 6, Stream size = 6, Block size = 8, Bytes "
                "Read = 4 - Native error:   321",
                321);
    // The message reports the position 6 that the stream already had before the refused seek.
    ExpectError([&] { SetStreamPosition(stream, 20001, -1); },
                "Cannot set stream position to -1. Position = 6, Size = 6 - Native error: 20001",
                20001);
    TFullStream full(1);
    // Only 1 of the 3 bytes fits, so the write fails with the caller's code.
    ExpectError([&] { WriteBlock("xyz", 3, full, 10001); },
                "Cannot write to stream. Position = 1, Stream size = 1, Block size = 3, Bytes "
                "Write = 1 - Native error: 10001",
                10001);
}

// The other thread can never enter while this one holds the lock, however the threads run.
TEST_F(TZDBStreamTest, LockIsReentrantAndExcludesOtherThreads) {
    TZDBMemoryStream stream;
    std::atomic<bool> entered = false;
    std::thread other;
    {
        TZDBStreamLock outer(stream);
        {
            TZDBStreamLock inner(stream);
            // The thread starts while this thread holds the lock twice, so releasing only the
            // inner lock must not let it in.
            other = std::thread([&] {
                TZDBStreamLock lock(stream);
                entered = true;
            });
        }
        // The outer lock is still held here, so the other thread cannot have set entered yet.
        EXPECT_FALSE(entered);
    }
    // The join comes after the outer lock is released; joining while holding it would wait
    // forever.
    other.join();
    EXPECT_TRUE(entered);
}
