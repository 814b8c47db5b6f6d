// The temporary record manager: records kept in memory up to the limit, then through the write
// buffer into a temporary file; reading back across the three; the file's life; a file that
// cannot be written.
#include "TablesTestSupport.h"
#include "engine/tables/TemporaryRecordManager.h"
#include "platform/os/TestChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kSize = 100;

// The records' temporary files go to a folder of the test's own.
class TemporaryRecords : public ::testing::Test {
protected:
    TemporaryRecords() {
        const char* old = std::getenv("TMPDIR");
        if (old) oldTmp_ = old;
        ::setenv("TMPDIR", folder.Path().c_str(), 1);
    }
    ~TemporaryRecords() override {
        if (oldTmp_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    }
    static void Append(TZDBTemporaryRecordManager& records, int count) {
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> record(kSize, static_cast<uint8_t>(records.RecordCount));
            record[1] = static_cast<uint8_t>(records.RecordCount >> 8);
            TZDBRecordID id;
            ASSERT_TRUE(records.Insert(1, record.data(), id));
            ASSERT_EQ(TZDBTemporaryRecordManager::SequenceOf(id), records.RecordCount - 1);
        }
    }
    // Every record's sequence number as it reads back, walking forwards or backwards.
    static std::vector<int> Walk(TZDBTemporaryRecordManager& records, TZDBGetRecordMode mode) {
        std::vector<int> values;
        std::vector<uint8_t> record(kSize);
        TZDBGetRecordRequest request;
        request.Mode = mode;
        request.Buffer = record.data();
        request.BeforeFirst = mode == grmNext;
        request.AfterLast = mode == grmPrior;
        for (records.GetRecord(1, request); request.Result == grrFound;
             records.GetRecord(1, request)) {
            values.push_back(record[0] | record[1] << 8);
            EXPECT_EQ(record[kSize - 1], record[0]) << "the whole record";
        }
        return values;
    }
    static std::vector<int> Sequence(int from, int to) {
        std::vector<int> values;
        for (int i = from; i < to; ++i)
            values.push_back(i);
        return values;
    }
    size_t FilesInFolder() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                                 std::filesystem::directory_iterator()));
    }

    TTestTempDir folder;

private:
    std::string oldTmp_;
};

} // namespace

TEST(TZDBTemporaryRecordManager, ARecordSizeOfZeroIsRefused) {
    EXPECT_ZDB_ERROR(TZDBTemporaryRecordManager(0, 1000, 10, false), "Invalid record size = 0",
                     10124);
}

TEST_F(TemporaryRecords, WithAmpleMemoryEveryRecordStaysInMemory) {
    TZDBTemporaryRecordManager records(kSize, 1000, 10, false);
    Append(records, 25);
    EXPECT_EQ(records.InMemoryCount(), 25);
    EXPECT_EQ(records.FileName(), "");
    EXPECT_EQ(Walk(records, grmNext), Sequence(0, 25));
    const uint8_t record[kSize] = {};
    EXPECT_FALSE(records.Update(1, TZDBTemporaryRecordManager::IDOf(3), record));
    EXPECT_FALSE(records.Delete(1, TZDBTemporaryRecordManager::IDOf(3)));
    EXPECT_EQ(records.RecordCount, 25) << "deleting has no effect";
}

TEST_F(TemporaryRecords, PastTheLimitRecordsGoToTheFileInGroupsOfTen) {
    // Memory for 7 records, grown 4 at a time: 4, then 7.
    TZDBTemporaryRecordManager records(kSize, 4, 10, false, 7);
    struct Step {
        int appended;
        int64_t inMemory, buffered, inFile;
    } steps[] = {
        {7, 7, 0, 0},   // the limit reached exactly
        {1, 7, 1, 0},   // the first record past it goes to the write buffer, no file yet
        {9, 7, 10, 0},  // a full buffer waits for the next record
        {1, 7, 1, 10},  // which first writes the ten to the file
        {20, 7, 1, 30}, // ... and so on, ten at a time
    };
    for (const Step& step : steps) {
        Append(records, step.appended);
        SCOPED_TRACE(records.RecordCount);
        EXPECT_EQ(records.InMemoryCount(), step.inMemory);
        EXPECT_EQ(records.BufferedCount(), step.buffered);
        EXPECT_EQ(records.FileRecordCount(), step.inFile);
        EXPECT_EQ(records.FileName().empty(), step.inFile == 0);
        if (step.inFile > 0) {
            EXPECT_EQ(std::filesystem::file_size(records.FileName()),
                      static_cast<uintmax_t>(step.inFile * kSize));
        }
    }
    // Memory, file and buffer read back in order, both ways, and by sequence number.
    EXPECT_EQ(Walk(records, grmNext), Sequence(0, 38));
    std::vector<int> backwards = Sequence(0, 38);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(Walk(records, grmPrior), backwards);
    std::vector<uint8_t> record(kSize);
    for (int64_t sequence : {6, 7, 16, 17, 36, 37}) {
        ASSERT_TRUE(
            records.ReadRecord(1, TZDBTemporaryRecordManager::IDOf(sequence), record.data()));
        EXPECT_EQ(record[0], sequence);
    }
    EXPECT_FALSE(records.ReadRecord(1, TZDBTemporaryRecordManager::IDOf(38), record.data()));

    const std::string file = records.FileName();
    records.DeleteAll(1);
    EXPECT_FALSE(std::filesystem::exists(file)) << "delete all drops the file";
    EXPECT_EQ(records.RecordCount, 0);
    Append(records, 3);
    EXPECT_EQ(Walk(records, grmNext), Sequence(0, 3));
}

TEST_F(TemporaryRecords, AMemoryOnlyManagerNeverMakesAFile) {
    TZDBTemporaryRecordManager records(kSize, 4, 10, true, 2);
    Append(records, 50);
    EXPECT_EQ(records.InMemoryCount(), 50);
    EXPECT_EQ(FilesInFolder(), 0u);
}

TEST_F(TemporaryRecords, TheFileGoesWithTheManagerAndWithAProcessEndedByAnError) {
    {
        TZDBTemporaryRecordManager records(kSize, 4, 2, false, 0);
        Append(records, 5);
        EXPECT_EQ(FilesInFolder(), 1u);
    }
    EXPECT_EQ(FilesInFolder(), 0u);

    // A process that ends through an engine error nobody caught leaves no file behind.
    const int status = RunInChild([] {
        auto* records = new TZDBTemporaryRecordManager(kSize, 4, 2, false, 0);
        Append(*records, 5);
        std::thread([] { throw EZDBException("Invalid pointer", 30001); }).join();
        return 0;
    });
    EXPECT_EQ(status, -1) << "the child ended abnormally";
    EXPECT_EQ(FilesInFolder(), 0u);
}

TEST_F(TemporaryRecords, AFileThatCannotBeWrittenRaisesTheStreamErrorAndKeepsTheRecords) {
    const int status = RunInChild([] {
        // Writes past 1000 bytes fail (EFBIG) instead of killing the process.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TZDBTemporaryRecordManager records(kSize, 4, 10, false, 0);
        Append(records, 10);
        std::vector<uint8_t> record(kSize, 10);
        record[1] = 0;
        TZDBRecordID id;
        try {
            records.Insert(1, record.data(), id); // writes ten records: 1000 bytes fit
            Append(records, 10);                  // the next ten do not
            return 1;
        } catch (const EZDBException& e) {
            if (e.NativeError() != 10127) return 2;
            if (std::string(e.Message()).rfind("Cannot write to stream.", 0) != 0) return 3;
        }
        // Nothing stored is lost, and the record that failed is not counted.
        if (records.RecordCount != 20 || records.BufferedCount() != 10) return 4;
        if (Walk(records, grmNext) != Sequence(0, 20)) return 5;
        return 0;
    });
    EXPECT_EQ(status, 0);
}
