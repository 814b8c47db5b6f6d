// Damaged BLOB pages read and deleted: each damage is a clean engine error, a delete that meets
// damage frees nothing; and the identifiers of small values (255 is never handed out, but a value
// stored under it is found in either form).
#include "BlobTestSupport.h"
#include "engine/tables/SmallBlobPage.h"

#include <set>
#include <tuple>

namespace {

// Stand-ins for page numbers known only once the value is stored.
constexpr int64_t kIndexRoot = -1000001;
constexpr int64_t kFirstPage = -1000002;

enum TWhere {
    kValuePage,      // the page the reference names
    kFirstListPage,  // the large value's list, where it starts
    kSecondListPage, // and where it goes on
    kListNextPage,   // NextPage in the header of the first list page
    kReference,      // the reference's page number
};

struct TDamageCase {
    const char* name;
    bool large;
    TWhere where;
    int32_t offset;
    int width;
    int64_t value;
    // Empty: "Cannot read BLOB field value". Code 0: the operation's own code.
    const char* message;
    int32_t code;
    // The delete's error when it differs from the read's; empty when the delete succeeds.
    const char* deleteMessage = nullptr;
    int32_t deleteCode = 0;
};

const char* const kWrongType = "Wrong page type. Found 'TableIndex Page', but wanted: 'TableBlob "
                               "Page'";
const char* const kBeyondEnd =
    "Cannot read page. It is freed or beyond the end of the file. PageNo: 99999";

// Small values: entries at 2 (2000 bytes) and 2024 (1500 bytes, the one read). Large value: 8076
// bytes over two data pages, its list's first entry in the last 4 bytes of the second data page
// and the second at offset 0 of a list page of its own.
const TDamageCase kCases[] = {
    {"entry walked over runs past the page", false, kValuePage, 8, 8, 100000, "", 0},
    {"entry walked over has a negative size", false, kValuePage, 8, 8, -5, "", 0},
    {"entry count 0", false, kValuePage, 0, 2, 0, "", 0, "Cannot find blob field", 20171},
    {"entry's identifier changed", false, kValuePage, 2024, 2, 9, "", 0, "Cannot find blob field",
     20171},
    // The delete uses only the entry's size, which is sound.
    {"entry's block count negative", false, kValuePage, 2026, 4, -1, "", 0, "", 0},
    {"small reference to a negative page", false, kReference, 0, 4, -7, "", 0},
    {"small reference beyond the file", false, kReference, 0, 4, 99999, kBeyondEnd, 20153},
    {"small reference to an index page", false, kReference, 0, 4, kIndexRoot, kWrongType, 0},
    {"list entry count too small", true, kValuePage, 28, 4, 1, "", 0},
    {"stored size beyond the listed pages", true, kValuePage, 6, 8, 8076 + 5000, "", 0},
    {"stored size negative", true, kValuePage, 6, 8, -1, "", 0},
    {"block count negative", true, kValuePage, 2, 4, -3, "", 0},
    {"list offset beyond the page", true, kValuePage, 26, 2, 5000, "", 0},
    {"list page is an index page", true, kValuePage, 22, 4, kIndexRoot, kWrongType, 0},
    {"list names page 0", true, kSecondListPage, 0, 4, 0, "", 0},
    {"list names the first page twice", true, kSecondListPage, 0, 4, kFirstPage, "", 0},
    {"list names a page beyond the file", true, kSecondListPage, 0, 4, 99999, kBeyondEnd, 20153},
    {"list names an index page", true, kSecondListPage, 0, 4, kIndexRoot, kWrongType, 0},
    {"list names a negative page first", true, kFirstListPage, 4052, 4, -9, "", 0},
    {"list chain ends early", true, kListNextPage, 0, 4, -1, "", 0},
    {"large reference to a negative page", true, kReference, 0, 4, -7, "", 0},
    {"large reference beyond the file", true, kReference, 0, 4, 99999, kBeyondEnd, 20153},
    {"large reference to an index page", true, kReference, 0, 4, kIndexRoot, kWrongType, 0},
};

// How the damaged pages are read: as the session left them in the cache, or after a reopen
// straight from the file, shown in place (the file mapped) or read the ordinary way.
enum class TRead { Cached, InPlace, FromFile };

// A mistyped page read from the file fails the page manager's check before the BLOB's own.
const char* const kReadWrongType =
    "Invalid page type. Possibly data is corrupted. Expected type 11, but found 12";

class BlobDamageTest : public TBlobFixture,
                       public testing::WithParamInterface<std::tuple<TDamageCase, TRead>> {
protected:
    void Store(uint8_t* at, int width, int64_t value) {
        if (width == 2) zdb::StoreLE(at, static_cast<int16_t>(value));
        if (width == 4) zdb::StoreLE(at, static_cast<int32_t>(value));
        if (width == 8) zdb::StoreLE(at, value);
    }
};

TEST_P(BlobDamageTest, ReadsAndDeletesRaiseAndFreeNothing) {
    const TDamageCase& c = std::get<0>(GetParam());
    const TRead read = std::get<1>(GetParam());
    std::vector<uint8_t> row;
    if (c.large) {
        row = Insert(8076, 3);
    } else {
        Insert(2000, 1);
        row = Insert(1500, 2);
        ASSERT_EQ(Reference(row).BlobID, 1);
    }
    Commit();
    TZDBBlobReference reference = Reference(row);
    int64_t value = c.value;
    if (value == kIndexRoot) value = blobs->BlobPageIndexRoot();
    if (value == kFirstPage) value = reference.PageNo;
    const auto store = [&](uint8_t* data) { Store(data + c.offset, c.width, value); };
    switch (c.where) {
    case kValuePage:
        Damage(reference.PageNo, store);
        break;
    case kFirstListPage:
    case kSecondListPage: {
        const auto [data, list] = LargePages(reference.PageNo);
        ASSERT_EQ(list.size(), 2u);
        Damage(list[c.where == kFirstListPage ? 0 : 1], store);
        break;
    }
    case kListNextPage: {
        const auto [data, list] = LargePages(reference.PageNo);
        TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kSession, list[0], true, ptTableBlob);
        page->PageHeader().SetNextPage(static_cast<int32_t>(value));
        page->Dirty = true;
        page.Release();
        Commit();
        break;
    }
    case kReference:
        reference.PageNo = static_cast<int32_t>(value);
        reference.Store(row.data() + fields.Field("obrazek").MemoryOffset);
        break;
    }
    if (read != TRead::Cached) {
        Reopen();
        if (read == TRead::FromFile) db.pm->StopReadingInPlace();
        ASSERT_EQ(db.pm->ReadsInPlace(), read == TRead::InPlace);
    }
    const bool readWrongType = read != TRead::Cached && c.message == kWrongType;
    const char* expected = readWrongType ? kReadWrongType
                           : *c.message  ? c.message
                                         : "Cannot read BLOB field value";
    const bool ours = c.code == 0 && !readWrongType;
    const int32_t code = readWrongType ? 20153 : c.code;
    row = Fresh(row);
    EXPECT_ZDB_ERROR(blobs->GetBlobBlock(kSession, row.data(), No("obrazek")), expected,
                     ours ? 20291 : code);
    EXPECT_ZDB_ERROR(blobs->OpenBlobStream(kSession, row.data(), No("obrazek"), true, true),
                     expected, ours ? 20162 : code);
    // The value's own pages were read in place or straight from the file on the way to the
    // damage.
    if (read == TRead::InPlace && c.where != kReference) {
        EXPECT_GT(db.pm->PagesReadInPlace() + db.pm->PagesReadStored(), 0u);
    }
    blobs->CheckCacheReleased();
    if (c.deleteMessage && !*c.deleteMessage)
        blobs->DeleteRecordBlobs(kSession, row.data());
    else
        EXPECT_ZDB_ERROR(blobs->DeleteRecordBlobs(kSession, row.data()),
                         c.deleteMessage ? c.deleteMessage : expected,
                         c.deleteMessage ? c.deleteCode
                         : ours          ? 20162
                                         : code);
    const TZDBPageSession* changes = db.pm->FindSession(kSession);
    // After a reopen, a reference refused before any page was asked for leaves no record.
    if (read != TRead::Cached && changes == nullptr) return;
    ASSERT_NE(changes, nullptr);
    EXPECT_TRUE(changes->RemovedPages.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BlobDamageTest,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(TRead::Cached, TRead::InPlace,
                                                          TRead::FromFile)),
                         [](const testing::TestParamInfo<std::tuple<TDamageCase, TRead>>& info) {
                             std::string name = std::get<0>(info.param).name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             const TRead read = std::get<1>(info.param);
                             return name + (read == TRead::Cached    ? "_cached"
                                            : read == TRead::InPlace ? "_in_place"
                                                                     : "_from_file");
                         });

TEST(SmallBlobPageTest, NewIdentifiersStartAtTheCountAndSkipThoseInUseMinus1And255) {
    std::vector<uint8_t> data(16384 - 40);
    TZDBSmallBlobPage page(data.data(), static_cast<int32_t>(data.size()), 20162);
    TZDBBlobValue empty;
    std::set<int16_t> seen;
    for (int i = 0; i < 300; ++i) {
        const int16_t id = page.NewID();
        EXPECT_NE(id, 255);
        EXPECT_NE(id, -1);
        EXPECT_TRUE(seen.insert(id).second) << id;
        page.Append(page.End(), id, empty);
    }
    EXPECT_EQ(page.Count(), 300);
    EXPECT_EQ(seen.count(256), 1u);
    // From the count (2) upwards past those in use; from -2 the next is 0.
    std::vector<uint8_t> other(4056);
    TZDBSmallBlobPage few(other.data(), 4056, 20162);
    for (int16_t id : {2, 3, -2})
        few.Append(few.End(), id, empty);
    EXPECT_EQ(few.NewID(), 4);
}

class BlobBigPageTest : public TBlobFixture {
protected:
    BlobBigPageTest() : TBlobFixture(16384) {}
};

TEST_F(BlobBigPageTest, ThreeHundredValuesOnOnePageNeverGetIdentifier255) {
    std::vector<std::vector<uint8_t>> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back(Insert(1 + i % 5, static_cast<uint8_t>(i)));
    Commit();
    std::set<int32_t> pages;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NE(Reference(rows[i]).BlobID, 255);
        pages.insert(Reference(rows[i]).PageNo);
        EXPECT_EQ(Read(rows[i]), Bytes(Value(1 + i % 5, static_cast<uint8_t>(i))));
    }
    EXPECT_EQ(pages.size(), 1u);
}

// A value stored under identifier 255 (as files of other writers may hold) is found in the form
// its page most likely holds, and deleted from it.
class BlobIdentifier255Test : public TBlobFixture {};

TEST_F(BlobIdentifier255Test, IsReadAndDeletedInEitherForm) {
    std::vector<uint8_t> large = Insert(10000, 4);
    std::vector<uint8_t> small = Insert(700, 5);
    Commit();
    const int32_t smallPage = Reference(small).PageNo;
    Damage(smallPage, [](uint8_t* data) { zdb::StoreLE<int16_t>(data + 2, 255); });
    for (std::vector<uint8_t>* row : {&large, &small}) {
        TZDBBlobReference reference = Reference(*row);
        reference.BlobID = 255;
        reference.Store(row->data() + fields.Field("obrazek").MemoryOffset);
    }
    EXPECT_EQ(Read(large), Bytes(Value(10000, 4)));
    EXPECT_EQ(Read(small), Bytes(Value(700, 5)));
    const auto [data, list] = LargePages(Reference(large).PageNo);
    blobs->DeleteRecordBlobs(kSession, large.data());
    blobs->DeleteRecordBlobs(kSession, small.data());
    Commit();
    for (int32_t page : data)
        EXPECT_EQ(PageType(page), -1) << page;
    EXPECT_EQ(PageType(smallPage), -1);
    EXPECT_EQ(blobs->BlobPageIndex().ValueSum(kSession), 0);
}

} // namespace
