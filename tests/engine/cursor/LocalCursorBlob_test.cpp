// BLOB objects of the local cursor: written into a record buffer, stored when the record is
// posted, read back byte for byte, the refusals of streams opened twice or for reading, and
// values loaded for a read that do not stay in memory once it is done.
#include "CursorTestSupport.h"

#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/TemporaryTableData.h"
#include "platform/text/UserLocale.h"

#include <functional>
#include <numeric>

namespace {

// Each test gets a new database file in its own temporary directory, the item table created in it,
// and `items` open on that table. LinkedPictures builds on this fixture.
class CursorBlobs : public ::testing::Test {
protected:
    // `process` is built from `dir.File(...)`. This works only because `dir` is declared before
    // `process`, and members are initialised in declaration order. The creator cursor only creates
    // the table and is gone when the constructor ends, while `items` is a separate cursor that
    // stays open.
    CursorBlobs() : process(dir.File("blobs.zdb")) {
        SetUserLocale("cs_CZ");
        process.CreateDatabase();
        session = process.Connect();
        TTestCursor creator(*session);
        TItemTableDefs defs;
        creator.cursor.CreateTable(defs.fields, defs.indexes, defs.constraints);
        items = std::make_unique<TTestCursor>(*session);
        items->Open();
    }
    ~CursorBlobs() override {
        // The cursor is released before the session it was opened on, and both go while the locale
        // is still set. `process` and `dir` are destroyed after this body runs.
        items.reset();
        session.reset();
        SetUserLocale("");
    }

    // Bytes that look like a picture: a header, runs and noise.
    static std::vector<uint8_t> Picture(size_t size, uint32_t seed) {
        std::vector<uint8_t> bytes(size);
        uint32_t state = seed;
        // The state takes one multiply-add step for every byte, whichever branch uses it. So a
        // byte depends only on its index and the seed, and a shorter picture is a prefix of a
        // longer one with the same seed.
        for (size_t i = 0; i < size; ++i) {
            state = state * 1103515245u + 12345u;
            // Bytes come in 64-byte blocks. A block whose index is a multiple of three is filled
            // with that index cut to a byte (bytes 0..63 are 0, bytes 192..255 are 3). Every other
            // block takes the top byte of the state.
            bytes[i] = (i / 64) % 3 == 0 ? uint8_t(i / 64) : uint8_t(state >> 24);
        }
        return bytes;
    }
    static void WriteAll(TStream& stream, const std::vector<uint8_t>& bytes) {
        // ASSERT_EQ in a helper returns only from WriteAll. A short write marks the test failed,
        // but the caller still goes on to close the stream and post.
        ASSERT_EQ(stream.Write(bytes.data(), static_cast<int32_t>(bytes.size())),
                  static_cast<int32_t>(bytes.size()));
    }
    // The picture of the record the cursor stands on, read through a browsing BLOB.
    std::vector<uint8_t> ReadPicture(TTestCursor& c) {
        // Returns an empty vector when no stream opens, so a missing stream and a NULL field both
        // compare as no bytes.
        TStream* blob = c.cursor.OpenBlob(false, false, true, bomRead, fObrazek);
        if (!blob) return {};
        std::vector<uint8_t> bytes(static_cast<size_t>(blob->GetSize()));
        // The buffer is sized from GetSize first, and the position is rewound so the read starts
        // at the first byte.
        blob->SetPosition(0);
        const int32_t read = blob->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
        // CloseBlob closes every stream of the field, so it also closes any other stream this
        // cursor still had open on the picture.
        c.cursor.CloseBlob(fObrazek);
        // A negative Read result gives an empty vector, and a short read trims to what was read.
        // Either shows up as a length difference in the comparisons.
        bytes.resize(static_cast<size_t>(std::max(read, 0)));
        return bytes;
    }
    // BLOB values the item table holds in memory for record buffers.
    size_t CachedValues() {
        // The table name comes from a new cursor's settings, which is the same default table the
        // fixture opened. A table that is not found, or is not a disk table, counts as 0.
        auto* table = dynamic_cast<TZDBDiskTableData*>(session->DatabaseData()->FindTableData(
            TTestCursor(*session).cursor.Settings().TableName));
        return table ? table->Blobs().CachedItemCount() : 0;
    }
    // A new table "copy" shaped like the items, open.
    std::unique_ptr<TTestCursor> NewCopyTable() {
        // Creates a table named "copy" with the item definitions, then opens a second cursor on
        // it; the creator is dropped when the function returns.
        TTestCursor creator(*session, "copy");
        TItemTableDefs defs;
        creator.cursor.CreateTable(defs.fields, defs.indexes, defs.constraints);
        auto copy = std::make_unique<TTestCursor>(*session, "copy");
        copy->Open();
        return copy;
    }
    // Returns the ResultCode of the Post. When OpenBlob gives no stream, it returns 1 without
    // posting and leaves the new record in the buffer.
    int32_t AddWithPicture(int32_t cislo, const std::vector<uint8_t>& picture) {
        items->NewRecord();
        items->Set(fCislo, cislo);
        TStream* blob = items->cursor.OpenBlob(true, false, false, bomWrite, fObrazek);
        if (!blob) return 1;
        WriteAll(*blob, picture);
        // The stream is closed before the Post. As AnEditReplacesThePictureOnlyWhenPosted shows,
        // written bytes reach the stored record only through the Post.
        items->cursor.CloseBlob(fObrazek);
        items->cursor.Post(true);
        return items->cursor.ResultCode();
    }

    TTestTempDir dir;
    TCursorProcess process;
    std::unique_ptr<TZDBLocalSession> session;
    std::unique_ptr<TTestCursor> items;
};

} // namespace

TEST_F(CursorBlobs, PicturesOfEverySizeComeBackByteForByte) {
    // Sizes from one byte to 300000, with 4000 and 4096 side by side. Record i gets seed i, so
    // every picture differs from its neighbours.
    const std::vector<size_t> sizes{1, 4000, 4096, 70000, 300000};
    for (size_t i = 0; i < sizes.size(); ++i)
        ASSERT_EQ(AddWithPicture(static_cast<int32_t>(i), Picture(sizes[i], uint32_t(i))), crOK);
    ASSERT_EQ(items->Add(99, "no picture"), crOK);

    // A second session reads back what the first one posted, so the bytes must be in the database
    // and not only in the first session's buffers.
    auto otherSession = process.Connect();
    TTestCursor reader(*otherSession);
    reader.Open();
    for (size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_TRUE(reader.Find(static_cast<int32_t>(i)));
        EXPECT_EQ(ReadPicture(reader), Picture(sizes[i], uint32_t(i))) << sizes[i];
    }
    ASSERT_TRUE(reader.Find(99));
    EXPECT_TRUE(ReadPicture(reader).empty()) << "a NULL field reads zero bytes";
}

TEST_F(CursorBlobs, AnEditReplacesThePictureOnlyWhenPosted) {
    // Seed 1 for the original and seed 2 for the replacement, so the two pictures differ in both
    // size and bytes.
    ASSERT_EQ(AddWithPicture(1, Picture(50000, 1)), crOK);
    ASSERT_TRUE(items->Find(1));
    items->cursor.Edit();
    TStream* blob = items->cursor.OpenBlob(false, true, false, bomWrite, fObrazek);
    ASSERT_NE(blob, nullptr);
    WriteAll(*blob, Picture(3000, 2));
    items->cursor.CloseBlob(fObrazek);
    items->cursor.Cancel(false);
    ASSERT_TRUE(items->Find(1));
    // Cancel throws away the 3000 written bytes and the stored 50000 remain.
    EXPECT_EQ(ReadPicture(*items), Picture(50000, 1)) << "cancelled";

    items->cursor.Edit();
    blob = items->cursor.OpenBlob(false, true, false, bomWrite, fObrazek);
    WriteAll(*blob, Picture(3000, 2));
    items->cursor.CloseBlob(fObrazek);
    items->cursor.Post(false);
    ASSERT_EQ(items->cursor.ResultCode(), crOK);
    ASSERT_TRUE(items->Find(1));
    // bomWrite gives exactly the 3000 new bytes, so nothing of the old 50000-byte tail survives.
    EXPECT_EQ(ReadPicture(*items), Picture(3000, 2));
}

TEST_F(CursorBlobs, StreamsRefuseASecondWriterAndWritesInReadMode) {
    ASSERT_EQ(AddWithPicture(1, Picture(100, 1)), crOK);
    ASSERT_TRUE(items->Find(1));
    items->cursor.Edit();
    // A bomReadWrite stream is held open while the next lines try a second writer on the same
    // field.
    ASSERT_NE(items->cursor.OpenBlob(false, true, false, bomReadWrite, fObrazek), nullptr);
    EXPECT_EQ(ErrorOf([&] { items->cursor.OpenBlob(false, true, false, bomWrite, fObrazek); }),
              std::make_pair(std::string("BLOB field already opened. FieldNo = 3, FieldName = "
                                         "obrazek"),
                             10115));
    TStream* reading = items->cursor.OpenBlob(false, true, false, bomRead, fObrazek);
    ASSERT_NE(reading, nullptr) << "a reader beside the writer is fine";
    // The reader sees the stored 100 bytes even though a writer is open.
    EXPECT_EQ(reading->GetSize(), 100);
    const uint8_t byte = 1;
    // The two refusals carry the same message but different codes: 10115 for Write and 10116 for
    // SetSize.
    EXPECT_EQ(ErrorOf([&] { reading->Write(&byte, 1); }),
              std::make_pair(std::string("Cannot write to read only stream"), 10115));
    EXPECT_EQ(ErrorOf([&] { reading->SetSize(0); }),
              std::make_pair(std::string("Cannot write to read only stream"), 10116));
    // After FreeBlobs(true) a writer can be opened again. The closing FreeBlobs(false) and Cancel
    // leave the record unchanged.
    items->cursor.FreeBlobs(true);
    EXPECT_NE(items->cursor.OpenBlob(false, true, false, bomWrite, fObrazek), nullptr)
        << "the writer was freed";
    items->cursor.FreeBlobs(false);
    items->cursor.Cancel(false);
}

TEST_F(CursorBlobs, ACancelledInsertLeavesNothingBehind) {
    items->NewRecord();
    items->Set(fCislo, 1);
    // The picture is written into an insert that is then cancelled.
    TStream* blob = items->cursor.OpenBlob(true, false, false, bomWrite, fObrazek);
    ASSERT_NE(blob, nullptr);
    WriteAll(*blob, Picture(20000, 3));
    items->cursor.CloseBlob(fObrazek);
    items->cursor.Cancel(true);
    // The cancelled insert is not counted. The next insert then reads back exactly its own 10
    // bytes, with nothing of the 20000 discarded ones.
    EXPECT_EQ(items->cursor.GetRecordCount(), 0);
    ASSERT_EQ(AddWithPicture(2, Picture(10, 4)), crOK);
    ASSERT_TRUE(items->Find(2));
    EXPECT_EQ(ReadPicture(*items), Picture(10, 4));
}

TEST_F(CursorBlobs, CopyingAFieldValueCopiesPicturesToo) {
    ASSERT_EQ(AddWithPicture(1, Picture(40000, 5)), crOK);
    std::unique_ptr<TTestCursor> copyCursor = NewCopyTable();
    TTestCursor& copy = *copyCursor;
    ASSERT_TRUE(items->Find(1));
    copy.NewRecord();
    for (int32_t field : {fCislo, fJmeno, fObrazek})
        items->cursor.CopyFieldValue(field, copy.cursor, field);
    copy.cursor.Post(true);
    ASSERT_EQ(copy.cursor.ResultCode(), crOK);
    ASSERT_TRUE(copy.Find(1));
    EXPECT_EQ(copy.Text(fJmeno), items->Text(fJmeno));
    EXPECT_EQ(ReadPicture(copy), Picture(40000, 5));
    // The table has four fields, numbered 0 to 3. Source field 4 is refused with 10501 and target
    // field 9 with 10502.
    EXPECT_EQ(ErrorOf([&] { items->cursor.CopyFieldValue(4, copy.cursor, 0); }).second, 10501);
    EXPECT_EQ(ErrorOf([&] { items->cursor.CopyFieldValue(0, copy.cursor, 9); }).second, 10502);
}

TEST_F(CursorBlobs, ValuesLoadedForReadingAreReleasedWhenTheReadEnds) {
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(AddWithPicture(i, Picture(30000 + 1000 * size_t(i), uint32_t(i))), crOK);
    // Two rounds, so a value read once must also be released when it is read again.
    for (int round = 0; round < 2; ++round)
        for (int32_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(items->Find(i));
            EXPECT_EQ(ReadPicture(*items), Picture(30000 + 1000 * size_t(i), uint32_t(i)));
            // Checked after every single read, so one read that leaves its value cached is enough
            // to fail.
            EXPECT_EQ(CachedValues(), 0u) << "after reading item " << i;
        }

    // Two readers share the value; the one closed first leaves the other its bytes.
    ASSERT_TRUE(items->Find(1));
    TStream* first = items->cursor.OpenBlob(false, false, true, bomRead, fObrazek);
    TStream* second = items->cursor.OpenBlob(false, false, true, bomRead, fObrazek);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    items->cursor.CloseBlob(fObrazek); // closes both: the cursor keys its streams by field
    EXPECT_EQ(CachedValues(), 0u);

    // A field copy leaves nothing cached in the source record.
    std::unique_ptr<TTestCursor> copyCursor = NewCopyTable();
    TTestCursor& copy = *copyCursor;
    ASSERT_TRUE(items->Find(2));
    copy.NewRecord();
    items->cursor.CopyFieldValue(fCislo, copy.cursor, fCislo);
    items->cursor.CopyFieldValue(fObrazek, copy.cursor, fObrazek);
    // Checked before the copy is posted: copying the value already left nothing cached in the
    // source.
    EXPECT_EQ(CachedValues(), 0u);
    copy.cursor.Post(true);
    ASSERT_EQ(copy.cursor.ResultCode(), crOK);
    ASSERT_TRUE(copy.Find(2));
    // Item 2 has Picture(32000, 2), as added in the first loop.
    EXPECT_EQ(ReadPicture(copy), Picture(32000, 2));
}

TEST_F(CursorBlobs, AReaderClosedAfterAWriterLeavesTheWrittenValue) {
    ASSERT_EQ(AddWithPicture(1, Picture(20000, 1)), crOK);
    ASSERT_TRUE(items->Find(1));
    items->cursor.Edit();
    // The reader is opened before the writer, so both streams on the field share one edit.
    TStream* reading = items->cursor.OpenBlob(false, true, false, bomRead, fObrazek);
    ASSERT_NE(reading, nullptr);
    TStream* writing = items->cursor.OpenBlob(false, true, false, bomReadWrite, fObrazek);
    ASSERT_NE(writing, nullptr);
    // SetSize(0) truncates first, so the 7000 new bytes are not laid over the 20000 old ones.
    writing->SetSize(0);
    WriteAll(*writing, Picture(7000, 2));
    // CloseBlob closes every stream of the field: the writer hands its value over first or
    // last, and the reader's release must not take it along either way.
    items->cursor.CloseBlob(fObrazek);
    items->cursor.Post(false);
    ASSERT_EQ(items->cursor.ResultCode(), crOK);
    // Nothing stays cached after the Post, and the reread shows the writer's bytes and not the
    // reader's old ones.
    EXPECT_EQ(CachedValues(), 0u);
    ASSERT_TRUE(items->Find(1));
    EXPECT_EQ(ReadPicture(*items), Picture(7000, 2));
}

// A query's temporary result links to the pictures of its base records instead of copying them;
// a linked picture is read from its record while that record is exactly as the result saw it.
class LinkedPictures : public CursorBlobs {
protected:
    // The temporary "result" table lives in a session named TEMP on the same databases as
    // `process`. It is opened with the items' fields, no indexes and no third argument.
    LinkedPictures() {
        temp = std::make_unique<TZDBLocalSession>(process.databases);
        temp->Settings().DatabaseName = "TEMP";
        temp->SetConnected(true);
        result = std::make_unique<TTestCursor>(*temp, "result");
        result->cursor.Settings().Temporary = true;
        result->cursor.Settings().CreateIfMissing = true;
        const TItemTableDefs defs;
        const TZDBIndexDefs noIndexes;
        result->cursor.Open(&defs.fields, &noIndexes, nullptr);
        // The cursor needs a buffer of exactly BufferSize bytes, zero-filled, before any record
        // work.
        result->buffer.assign(static_cast<size_t>(result->cursor.BufferSize()), 0);
        result->cursor.SetBuffer(result->buffer.data());
    }
    ~LinkedPictures() override {
        // The result cursor goes before the session it was opened on.
        result.reset();
        temp.reset();
    }
    // Every item copied into the result in physical order, its picture linked.
    void Materialize() {
        // First leaves the cursor before the first record, so the first grmNext fetches it. The
        // loop ends at the first result that is not grrFound.
        items->cursor.First();
        while (items->cursor.GetRecord(grmNext) == grrFound) {
            result->NewRecord();
            for (int32_t field : {fCislo, fJmeno})
                items->cursor.CopyFieldValue(field, result->cursor, field);
            // The number and name are copied, but the picture is only linked.
            items->cursor.LinkFieldValue(fObrazek, result->cursor, fObrazek);
            result->cursor.Post(true);
            // A failed Post returns from Materialize, leaving the rest of the items
            // unmaterialised.
            ASSERT_EQ(result->cursor.ResultCode(), crOK);
        }
    }
    int64_t ResultStreamSize() {
        auto* table =
            dynamic_cast<TZDBTemporaryTableData*>(temp->DatabaseData()->FindTableData("result"));
        // -1 when "result" is not a temporary table or has no BLOB store, so the size check below
        // would then pass.
        return table && table->BlobStore() ? table->BlobStore()->StreamSize() : -1;
    }
    // Replaces the item's picture (same size, other bytes) or its number.
    void EditItem(int32_t cislo, const std::function<void()>& change) {
        // If the Find fails, the assertion returns before Edit. `change` then never runs.
        ASSERT_TRUE(items->Find(cislo));
        items->cursor.Edit();
        change();
        items->cursor.Post(false);
        ASSERT_EQ(items->cursor.ResultCode(), crOK);
    }

    std::unique_ptr<TZDBLocalSession> temp;
    std::unique_ptr<TTestCursor> result;
};

TEST_F(LinkedPictures, AResultReadsItsPicturesFromTheBaseRecordsWithoutCopyingThem) {
    for (int32_t i = 1; i <= 3; ++i)
        ASSERT_EQ(AddWithPicture(i, Picture(20000 * size_t(i), uint32_t(i))), crOK);
    ASSERT_EQ(items->Add(4, "no picture"), crOK);
    Materialize();
    EXPECT_LT(ResultStreamSize(), 3 * 1000) << "links, not 120 KB of pictures";
    for (int32_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(result->Find(i));
        EXPECT_EQ(ReadPicture(*result), Picture(20000 * size_t(i), uint32_t(i)));
    }
    ASSERT_TRUE(result->Find(4));
    // Item 4 has no picture, so its link reads as zero bytes.
    EXPECT_TRUE(ReadPicture(*result).empty());

    // A copy out of the result (an INTO target) holds real bytes, which outlive the base.
    std::unique_ptr<TTestCursor> copyCursor = NewCopyTable();
    TTestCursor& copy = *copyCursor;
    ASSERT_TRUE(result->Find(2));
    copy.NewRecord();
    result->cursor.CopyFieldValue(fCislo, copy.cursor, fCislo);
    result->cursor.CopyFieldValue(fObrazek, copy.cursor, fObrazek);
    copy.cursor.Post(true);
    ASSERT_EQ(copy.cursor.ResultCode(), crOK);
    // Changing item 2 would make the result's link stale, but the copy still reads its 40000
    // bytes.
    EditItem(2, [&] { items->Set(fCislo, 20); });
    ASSERT_TRUE(copy.Find(2));
    EXPECT_EQ(ReadPicture(copy), Picture(40000, 2));
}

TEST_F(LinkedPictures, AChangedDeletedOrReusedRecordFailsClearlyAndOthersStillRead) {
    // All five pictures are 9000 bytes and differ only by seed. Sizes alone cannot tell the
    // versions apart.
    for (int32_t i = 1; i <= 5; ++i)
        ASSERT_EQ(AddWithPicture(i, Picture(9000, uint32_t(i))), crOK);
    ASSERT_TRUE(items->Find(3));
    // The slot of item 3 is kept to show below that the new item 33 takes it.
    const TZDBRecordID third = items->cursor.RecordID();
    Materialize();

    // Only the name changes, not the picture, yet item 1 is still refused below: any change to the
    // record after the query makes its link stale.
    EditItem(1, [&] { items->SetText(fJmeno, "renamed"); });
    EditItem(2, [&] {
        // Same size, same place: only the value's descriptor tells it apart.
        TStream* blob = items->cursor.OpenBlob(false, true, false, bomWrite, fObrazek);
        ASSERT_NE(blob, nullptr);
        WriteAll(*blob, Picture(9000, 99));
        items->cursor.CloseBlob(fObrazek);
    });
    ASSERT_TRUE(items->Find(3));
    items->cursor.Delete();
    ASSERT_EQ(items->cursor.ResultCode(), crOK);
    ASSERT_TRUE(items->Find(4));
    items->cursor.Delete();
    // Item 33 gets Picture(9000, 3), the same bytes item 3 had. Its reused slot and identical
    // bytes must still not satisfy the old link.
    ASSERT_EQ(AddWithPicture(33, Picture(9000, 3)), crOK);
    ASSERT_TRUE(items->Find(33));
    ASSERT_EQ(items->cursor.RecordID(), third) << "the new record reuses the deleted one's slot";

    const std::pair<std::string, int32_t> stale{
        "Record of table 'kvitems' was changed or deleted after the query read it. Run the "
        "query again",
        20195};
    // Renamed, rewritten, deleted-and-reused and deleted items all give the same message and code
    // 20195.
    for (int32_t cislo : {1, 2, 3, 4}) {
        ASSERT_TRUE(result->Find(cislo));
        EXPECT_EQ(ErrorOf([&] { ReadPicture(*result); }), stale) << "item " << cislo;
    }
    ASSERT_TRUE(result->Find(5));
    EXPECT_EQ(ReadPicture(*result), Picture(9000, 5)) << "an untouched item still reads";
}
