// Record indexes: keys from record fields, duplicates, cut text keys, descending and
// case-insensitive columns, uniqueness, navigation, ranges and estimates, over a real file.
#include "engine/tables/BTreeRecordIndex.h"

#include "RecordTestSupport.h"
#include "TablesTestSupport.h"
#include "engine/values/ValueCompare.h"
#include "engine/values/ZDBVariant.h"
#include "platform/text/UserLocale.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

namespace {

// Every index call in these tests runs under this one session number.
constexpr int32_t kSession = 1;

class RecordIndexTest : public testing::Test {
protected:
    void SetUp() override {
        // Text keys in these tests are compared under the cs_CZ locale. TearDown sets the locale
        // back to empty so later tests do not inherit it.
        SetUserLocale("cs_CZ");
        fields.Add("cislo", aftInteger);
        fields.Add("jmeno", aftString, 100);
        fields.Add("kod", aftString, 10);
        fields.Add("obrazek", aftBlob);
        // Records are kept in memory in the memory record layout of the four fields; the index
        // reads them from this store.
        records = std::make_unique<TMemoryRecords>(fields.defs.MemoryRecordSize());
    }
    void TearDown() override { SetUserLocale(""); }

    // An index over the named columns ("-name" descending, "~name" case-insensitive).
    TZDBBTreeRecordIndex& MakeIndex(std::vector<std::string> columns, int32_t maxIndexedSize = 20,
                                    bool unique = false, uint16_t pageSize = 4096) {
        // Each call builds a new database and a new index, so one test can try several definitions
        // in turn.
        db = std::make_unique<TTestDatabase>(pageSize);
        definition = TZDBIndexDef();
        definition.Name = "idx";
        definition.ObjectID = 7;
        definition.Unique = unique;
        definition.SetColumnCount(static_cast<int32_t>(columns.size()));
        for (size_t i = 0; i < columns.size(); ++i) {
            TZDBIndexColumn& c = definition.GetColumn(static_cast<int32_t>(i));
            std::string name = columns[i];
            // Only the first character is a marker, so a column is either descending or
            // case-insensitive, never both. The marker is stripped before the field name is
            // stored.
            c.Descending = name[0] == '-';
            c.CaseInsensitive = name[0] == '~';
            if (c.Descending || c.CaseInsensitive) name.erase(0, 1);
            c.FieldName = name;
            c.MaxIndexedSize = maxIndexedSize;
        }
        index =
            std::make_unique<TZDBBTreeRecordIndex>(nullptr, *db->pm, fields.defs, records.get());
        // Create also fills the index from records already in the store (see the Create test
        // below). Tests that build a second index therefore call DeleteAll first.
        index->Create(kSession, definition, true);
        return *index;
    }
    // Stores a record and indexes it; returns its identifier.
    TZDBRecordID Add(const std::vector<uint8_t>& record) {
        TZDBRecordID id;
        // The record is stored before it is indexed, because inserting a cut text key can read
        // stored records, as the cut-key test expects.
        EXPECT_TRUE(records->Insert(kSession, record.data(), id));
        index->Insert(kSession, record.data(), id);
        return id;
    }
    std::vector<uint8_t> Number(int32_t value) {
        std::vector<uint8_t> r = fields.NewRecord();
        fields.SetInteger(r, "cislo", value);
        return r;
    }
    std::vector<uint8_t> Name(const std::string& text) {
        std::vector<uint8_t> r = fields.NewRecord();
        fields.SetText(r, "jmeno", text);
        return r;
    }
    // The records in index order, walking with GetNextOrPrior.
    std::vector<TZDBRecordID> Walk(bool forward = true) {
        std::vector<TZDBRecordID> ids;
        std::vector<uint8_t> buffer = fields.NewRecord();
        TZDBGetRecordRequest request;
        request.Mode = forward ? grmNext : grmPrior;
        request.BeforeFirst = forward;
        request.AfterLast = !forward;
        request.Buffer = buffer.data();
        for (;;) {
            index->GetNextOrPrior(kSession, request, &cache);
            if (request.Result != grrFound) break;
            ids.push_back(request.RecordID);
        }
        EXPECT_EQ(request.Result, forward ? grrEOF : grrBOF);
        return ids;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const TZDBRecordID& id : Walk())
            names.push_back(fields.Text(records->records[id], "jmeno"));
        return names;
    }
    std::vector<int32_t> Numbers(bool forward = true) {
        std::vector<int32_t> numbers;
        for (const TZDBRecordID& id : Walk(forward))
            numbers.push_back(fields.Integer(records->records[id], "cislo"));
        return numbers;
    }

    TTestFields fields;
    std::unique_ptr<TMemoryRecords> records;
    std::unique_ptr<TTestDatabase> db;
    TZDBIndexDef definition;
    std::unique_ptr<TZDBBTreeRecordIndex> index;
    TZDBIndexPositionCache cache;
};

TEST_F(RecordIndexTest, KeySizesFollowTheColumns) {
    struct TCase {
        std::vector<std::string> Columns;
        int32_t MaxIndexedSize;
        int32_t KeySize;
    };
    // MaxIndexedSize 0 means text is not cut. A STRING(10) column is shorter than the cut, so it
    // is kept whole.
    const TCase cases[] = {
        {{"cislo"}, 20, 5},  // flag + 4 bytes
        {{"cislo"}, 0, 5},   // numbers are never cut
        {{"jmeno"}, 20, 23}, // flag + 20 bytes + 2 zero bytes
        {{"kod"}, 20, 12},   // STRING(10) whole: flag + 11 bytes
        {{"jmeno"}, 0, 102}, // no cut without a size
        {{"cislo", "kod"}, 20, 17},
    };
    for (const TCase& c : cases) {
        TZDBBTreeRecordIndex& idx = MakeIndex(c.Columns, c.MaxIndexedSize);
        EXPECT_EQ(idx.KeyRef().KeySize(), c.KeySize) << c.Columns[0];
        // The reference size is 6 in every case, whatever the key size.
        EXPECT_EQ(idx.KeyRef().ReferenceSize(), 6);
    }
    // One INTEGER column: leaf entries 11 bytes, node entries 9: EntriesPerPage uses the node.
    EXPECT_EQ(MakeIndex({"cislo"}).EntriesPerPage(), 4056 / 9);
}

TEST_F(RecordIndexTest, DefinitionErrors) {
    EXPECT_ZDB_ERROR(MakeIndex({"chybi"}), "Cannot find index field 'chybi'", 20043);
    EXPECT_ZDB_ERROR(
        MakeIndex({"obrazek"}),
        "Cannot index BLOB field 'obrazek'. Direct indexing of BLOB fields is not supported yet, "
        "please use CAST(blob_field, string) function to convert BLOB field to a string "
        "expression before indexing.",
        20295);
    // db here is the database of the last MakeIndex call, made before Create threw.
    TZDBBTreeRecordIndex unopened(nullptr, *db->pm, fields.defs, records.get());
    TZDBIndexDef noRoot;
    noRoot.SetColumnCount(1);
    noRoot.GetColumn(0).FieldName = "cislo";
    unopened.Open(noRoot);
    // Opening from a definition with no root page succeeds, but the first use of the index fails
    // with 20064.
    EXPECT_ZDB_ERROR(unopened.Count(kSession), "Invalid page number", 20064);
}

TEST_F(RecordIndexTest, DuplicatesKeepRecordIdentifierOrderAndDeleteExactly) {
    // Small 512-byte pages spread the 300 entries over several leaves.
    MakeIndex({"cislo"}, 20, false, 512);
    // Identifiers handed out out of order, so that the index has to sort them.
    std::vector<uint16_t> slots(300);
    std::iota(slots.begin(), slots.end(), 0);
    std::shuffle(slots.begin(), slots.end(), std::mt19937(3));
    std::vector<TZDBRecordID> ids;
    for (uint16_t slot : slots) {
        // nextSlot sets the slot of the next stored record, so identifiers arrive in shuffled
        // order.
        records->nextSlot = slot;
        // Slots divisible by 3 get key 5 (100 records); the other 200 get key 9.
        ids.push_back(Add(Number(slot % 3 == 0 ? 5 : 9)));
    }
    index->Check(kSession);
    const std::vector<TZDBRecordID> walked = Walk();
    ASSERT_EQ(walked.size(), 300u);
    for (size_t i = 1; i < walked.size(); ++i) {
        const int32_t a = fields.Integer(records->records[walked[i - 1]], "cislo");
        const int32_t b = fields.Integer(records->records[walked[i]], "cislo");
        // Keys must not decrease, and equal keys must come in ascending identifier order.
        EXPECT_TRUE(a < b || (a == b && CompareRecordIDs(walked[i - 1], walked[i]) < 0)) << i;
    }
    // Deleting one duplicate removes exactly its entry.
    const TZDBRecordID victim = ids[17];
    index->Delete(kSession, records->records[victim].data(), victim);
    std::vector<TZDBRecordID> after = Walk();
    EXPECT_EQ(after.size(), 299u);
    EXPECT_EQ(std::find(after.begin(), after.end(), victim), after.end());
    // The entry is gone, so a second delete fails with 20027.
    EXPECT_ZDB_ERROR(index->Delete(kSession, records->records[victim].data(), victim),
                     "Index error: cannot delete entry. Entry not found", 20027);
    index->Check(kSession);
}

TEST_F(RecordIndexTest, DescendingAndCaseInsensitiveColumns) {
    MakeIndex({"-cislo"});
    for (int32_t v : {3, -7, 12, 0, 5})
        Add(Number(v));
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{12, 5, 3, 0, -7}));
    EXPECT_EQ(Numbers(false), (std::vector<int32_t>{-7, 0, 3, 5, 12}));

    // Records are cleared before each new index, because Create would otherwise index the records
    // of the last part too.
    records->DeleteAll(kSession);
    MakeIndex({"~jmeno"});
    for (const char* s : {"beta", "ALFA", "Gama", "alfa", "BETA"})
        Add(Name(s));
    const std::vector<std::string> names = Names();
    // Equal ignoring case, so ordered by record identifier: insertion order here.
    EXPECT_EQ(names, (std::vector<std::string>{"ALFA", "alfa", "beta", "BETA", "Gama"}));

    records->DeleteAll(kSession);
    MakeIndex({"jmeno"});
    for (const char* s : {"beta", "ALFA", "alfa"})
        Add(Name(s));
    // Case-sensitive: the two spellings of alfa are different keys and never tie.
    std::vector<std::string> sensitive = Names();
    EXPECT_EQ(sensitive.size(), 3u);
    EXPECT_EQ(sensitive.back(), "beta");
    EXPECT_NE(sensitive[0], sensitive[1]);
}

TEST_F(RecordIndexTest, CutTextKeysAreOrderedByReadingTheRecords) {
    // Keys are cut at 20 characters. All values below but the 19-character one share the first 20
    // characters, so their keys tie.
    MakeIndex({"jmeno"}, 20, false, 512);
    const std::string prefix(20, 'm');
    const std::vector<std::string> values = {prefix + "t",         prefix + "c", prefix + "mmmmm",
                                             std::string(19, 'm'), prefix,       prefix + "d",
                                             prefix + "a"};
    std::vector<TZDBRecordID> ids;
    for (const std::string& v : values)
        ids.push_back(Add(Name(v)));
    // Ties between cut keys are settled by reading the stored records, so inserting must read
    // some.
    EXPECT_GT(records->reads, 0);
    std::vector<std::string> expected = values;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        // Each length counts the terminating zero byte. expected is sorted by whole values, the
        // order the index must show.
        return CompareValueData({bftString, reinterpret_cast<const uint8_t*>(a.c_str()),
                                 int32_t(a.size() + 1), false},
                                {bftString, reinterpret_cast<const uint8_t*>(b.c_str()),
                                 int32_t(b.size() + 1), false},
                                false, -1, false) == zcrLess;
    });
    EXPECT_EQ(Names(), expected);
    // Each record is found through its full key and deleted exactly.
    for (size_t i = 0; i < ids.size(); ++i) {
        TZDBKeyPath path;
        // FindRecord is given the whole record and its identifier, and must find the exact entry
        // even among tied cut keys.
        ASSERT_TRUE(index->FindRecord(kSession, records->records[ids[i]].data(), ids[i], path))
            << values[i];
    }
    // values[1] is the prefix followed by "c".
    index->Delete(kSession, records->records[ids[1]].data(), ids[1]);
    expected.erase(std::find(expected.begin(), expected.end(), values[1]));
    EXPECT_EQ(Names(), expected);
    index->Check(kSession);
}

TEST_F(RecordIndexTest, UniqueIndexRefusesAnEqualKey) {
    MakeIndex({"cislo"}, 20, true);
    std::vector<uint8_t> one = Number(1), two = Number(2);
    // The check only looks at the key, so it passes before the record is added.
    EXPECT_TRUE(index->CanInsert(kSession, one.data()));
    Add(one);
    Add(two);
    EXPECT_FALSE(index->CanInsert(kSession, Number(1).data()));
    EXPECT_TRUE(index->CanInsert(kSession, Number(3).data()));
    // An update that keeps its key is allowed; one that takes another record's key is not.
    EXPECT_TRUE(index->CanUpdate(kSession, one.data(), Number(1).data()));
    EXPECT_FALSE(index->CanUpdate(kSession, one.data(), Number(2).data()));
    EXPECT_TRUE(index->CanUpdate(kSession, one.data(), Number(4).data()));
}

TEST_F(RecordIndexTest, UpdateMovesTheEntryInTwoPhases) {
    MakeIndex({"cislo"});
    const TZDBRecordID a = Add(Number(10));
    Add(Number(20));
    std::vector<uint8_t> before = records->records[a];
    std::vector<uint8_t> after = Number(30);
    // Phase 1 removes the entry for the old key, so only key 20 is left.
    index->Update(kSession, before.data(), after.data(), a, 1);
    EXPECT_EQ(index->Count(kSession), 1);
    // The store is updated between the phases, so phase 2 runs with the table already holding key
    // 30.
    records->Update(kSession, a, after.data());
    index->Update(kSession, before.data(), after.data(), a, 2);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{20, 30}));
    // Unchanged keys leave the index alone, even when phase one finds nothing to remove.
    index->Update(kSession, after.data(), after.data(), a, 1);
    EXPECT_EQ(index->Count(kSession), 2);
    // Key 99 has no entry, so phase 1 fails with 20250.
    EXPECT_ZDB_ERROR(index->Update(kSession, Number(99).data(), after.data(), a, 1),
                     "Index error: cannot delete entry. Entry not found", 20250);
}

TEST_F(RecordIndexTest, NavigationResultsAndCache) {
    MakeIndex({"cislo"});
    std::vector<uint8_t> buffer = fields.NewRecord();
    TZDBGetRecordRequest request;
    request.Buffer = buffer.data();
    request.Mode = grmNext;
    request.BeforeFirst = true;
    index->GetNextOrPrior(kSession, request, nullptr);
    // No cache is given here; an empty index gives grrEOF at once.
    EXPECT_EQ(request.Result, grrEOF); // empty index

    std::vector<TZDBRecordID> ids;
    // ids[0] holds 40, the last key, and ids[1] holds 10, the first.
    for (int32_t v : {40, 10, 30, 20})
        ids.push_back(Add(Number(v)));
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{10, 20, 30, 40}));

    // Assigning {} resets every field of the request, flags and identifier included.
    request = {};
    request.Mode = grmCurrent;
    EXPECT_ZDB_ERROR(index->GetNextOrPrior(kSession, request, nullptr),
                     "Invalid get record mode for index: grmCurrent", 20053);

    // From a record that is not in the index.
    request = {};
    request.Mode = grmNext;
    request.RecordID = {999, 9};
    std::vector<uint8_t> stranger = Number(25);
    request.Buffer = stranger.data();
    index->GetNextOrPrior(kSession, request, nullptr);
    // Key 25 with an identifier the index does not hold gives grrNotFound, not the neighbouring
    // key.
    EXPECT_EQ(request.Result, grrNotFound);

    // Prior from the first record; next from the last.
    request = {};
    request.Mode = grmPrior;
    request.RecordID = ids[1];
    buffer = records->records[ids[1]];
    request.Buffer = buffer.data();
    index->GetNextOrPrior(kSession, request, nullptr);
    EXPECT_EQ(request.Result, grrBOF);
    request = {};
    request.Mode = grmNext;
    request.RecordID = ids[0];
    buffer = records->records[ids[0]];
    request.Buffer = buffer.data();
    index->GetNextOrPrior(kSession, request, nullptr);
    EXPECT_EQ(request.Result, grrEOF);

    // A change to the table makes the cached position untrusted.
    TZDBIndexPositionCache positions;
    request = {};
    request.Mode = grmNext;
    request.BeforeFirst = true;
    request.Buffer = buffer.data();
    index->GetNextOrPrior(kSession, request, &positions); // 10
    Add(Number(15));
    // The cached position dates from before the insert of 15. The next record must still be 15,
    // not 20, which would follow 10 in the old tree.
    index->GetNextOrPrior(kSession, request, &positions);
    EXPECT_EQ(request.Result, grrFound);
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 15);

    // The buffer only receives the record found: without a cached position the current
    // record is found by its identifier, whatever the buffer holds.
    const std::vector<uint8_t> stranger35 = Number(35);
    // Both passes start each call with the cache cleared, or with no cache, and with key 35 in the
    // buffer. From the position at 15, Next gives 20, and Prior from there gives 15 again; the
    // second pass repeats this from 15.
    for (TZDBIndexPositionCache* cache :
         {&positions, static_cast<TZDBIndexPositionCache*>(nullptr)}) {
        for (auto [mode, expected] : {std::pair{grmNext, 20}, std::pair{grmPrior, 15}}) {
            positions.Clear();
            std::copy(stranger35.begin(), stranger35.end(), buffer.begin());
            request.Mode = mode;
            request.Buffer = buffer.data();
            index->GetNextOrPrior(kSession, request, cache);
            EXPECT_EQ(request.Result, grrFound);
            EXPECT_EQ(fields.Integer(buffer, "cislo"), expected);
        }
    }
}

TEST_F(RecordIndexTest, RecNoAndNumericPositions) {
    // 400 entries on 512-byte pages span several levels.
    MakeIndex({"cislo"}, 20, false, 512);
    std::vector<TZDBRecordID> ids(400);
    for (int32_t v = 0; v < 400; ++v)
        ids[static_cast<size_t>(v)] = Add(Number(v));
    for (int32_t v : {0, 1, 57, 200, 399}) {
        const auto& record = records->records[ids[static_cast<size_t>(v)]];
        // GetRecNo is one-based: value v is the (v+1)-th entry.
        EXPECT_EQ(index->GetRecNo(kSession, record.data(), ids[static_cast<size_t>(v)]), v + 1);
        EXPECT_EQ(index->RecordIDAtRecNo(kSession, v + 1), ids[static_cast<size_t>(v)]);
        const int64_t position =
            index->NumericPositionOf(kSession, record.data(), ids[static_cast<size_t>(v)]);
        TZDBRecordID back;
        // Each numeric position maps back to the record it came from.
        ASSERT_TRUE(index->RecordIDAtNumericPosition(kSession, position, back));
        EXPECT_EQ(back, ids[static_cast<size_t>(v)]);
    }
    // 401 is one past the 400 entries.
    EXPECT_ZDB_ERROR(index->RecordIDAtRecNo(kSession, 401),
                     "Cannot set RecNo greater than RecordCount", 20075);
    TZDBRecordID none;
    EXPECT_FALSE(index->RecordIDAtNumericPosition(kSession, 1, none));
}

TEST_F(RecordIndexTest, RangeScansAndPrefixSearches) {
    MakeIndex({"cislo"}, 20, false, 512);
    for (int32_t v = 0; v < 1000; ++v)
        Add(Number(v));
    // Runs RangeFirst, then RangeNext until one returns false, and collects each found record's
    // value.
    auto scan = [&](const TZDBRangeBound* start, const TZDBRangeBound* end, bool forward) {
        std::vector<int32_t> found;
        TZDBRangeSearchState state;
        TZDBRecordID id;
        for (bool ok =
                 index->RangeFirst(kSession, state, forward, start, end, nullptr, nullptr, id);
             ok; ok = index->RangeNext(kSession, state, id))
            found.push_back(fields.Integer(records->records[id], "cislo"));
        return found;
    };
    std::vector<uint8_t> from = Number(100), to = Number(199);
    TZDBRangeBound lower{from.data(), 0, false, soGreaterOrEqual};
    TZDBRangeBound upper{to.data(), 0, false, soLessOrEqual};
    std::vector<int32_t> expected(100);
    std::iota(expected.begin(), expected.end(), 100);
    EXPECT_EQ(scan(&lower, &upper, true), expected);
    std::reverse(expected.begin(), expected.end());
    // A backward scan takes the upper bound as its start and the lower as its end, and gives the
    // same 100 values reversed.
    EXPECT_EQ(scan(&upper, &lower, false), expected);
    TZDBRangeBound above{to.data(), 0, false, soGreater};
    // Values above 199 are 200..999, 800 in all.
    EXPECT_EQ(scan(&above, nullptr, true).size(), 800u);
    TZDBRangeBound empty{from.data(), 0, false, soGreater};
    TZDBRangeBound below{from.data(), 0, false, soLess};
    // No value is both above 100 and below 100.
    EXPECT_TRUE(scan(&empty, &below, true).empty());

    // A scan that continues from a record resumes after it.
    TZDBRangeSearchState state;
    TZDBRecordID id;
    std::vector<uint8_t> current = Number(150);
    // The test takes {1, 150} as the identifier of the record holding 150.
    TZDBRecordID currentId = {1, 150};
    ASSERT_TRUE(
        index->RangeFirst(kSession, state, true, &lower, &upper, current.data(), &currentId, id));
    EXPECT_EQ(fields.Integer(records->records[id], "cislo"), 151);
    // Calling RangeFirst again on the state the last scan left open is refused with 20078.
    EXPECT_ZDB_ERROR(index->RangeFirst(kSession, state, true, &lower, &upper, nullptr, nullptr, id),
                     "Index error: invalid params", 20078);

    // Prefix search on a text column.
    records->DeleteAll(kSession);
    MakeIndex({"jmeno"});
    for (const char* s : {"kamen", "kanon", "kamna", "koza", "kam", "ka"})
        Add(Name(s));
    std::vector<uint8_t> prefix = Name("kam");
    // With the bound's middle arguments set to 1 and true, soEqual matches text that starts with
    // "kam". That gives kam, kamen and kamna, but not ka, kanon or koza.
    TZDBRangeBound partial{prefix.data(), 1, true, soEqual};
    std::vector<std::string> matches;
    TZDBRangeSearchState textState;
    for (bool ok =
             index->RangeFirst(kSession, textState, true, &partial, nullptr, nullptr, nullptr, id);
         ok; ok = index->RangeNext(kSession, textState, id))
        matches.push_back(fields.Text(records->records[id], "jmeno"));
    EXPECT_EQ(matches, (std::vector<std::string>{"kam", "kamen", "kamna"}));
}

TEST_F(RecordIndexTest, RangeEstimatesStayWithinBounds) {
    MakeIndex({"cislo"}, 20, false, 512);
    for (int32_t v = 0; v < 2000; ++v)
        Add(Number(v));
    const int64_t count = 2000;
    struct TCase {
        int32_t From, To;
        int64_t Expected;
    };
    // Each estimate must lie in 0..count and within 5% of count (100 records) of the true size.
    for (const TCase& c : {TCase{500, 1500, 1000}, TCase{0, 1999, 2000}, TCase{100, 200, 100}}) {
        std::vector<uint8_t> a = Number(c.From), b = Number(c.To);
        TZDBRangeBound lower{a.data(), 0, false, soGreaterOrEqual};
        TZDBRangeBound upper{b.data(), 0, false, soLessOrEqual};
        const int64_t estimate = index->EstimateRange(kSession, &lower, &upper, count);
        EXPECT_GE(estimate, 0);
        EXPECT_LE(estimate, count);
        EXPECT_NEAR(double(estimate), double(c.Expected), 0.05 * count) << c.From << ".." << c.To;
    }
    // A bound that finds nothing gives 0; bounds the wrong way round never go below 0.
    std::vector<uint8_t> big = Number(5000), small = Number(10);
    TZDBRangeBound nothing{big.data(), 0, false, soGreater};
    TZDBRangeBound upper{small.data(), 0, false, soLessOrEqual};
    // No value exceeds 5000, so the estimate is 0.
    EXPECT_EQ(index->EstimateRange(kSession, &nothing, nullptr, count), 0);
    TZDBRangeBound lowerTooHigh{Number(1500).data(), 0, false, soGreaterOrEqual};
    std::vector<uint8_t> high = Number(1500);
    lowerTooHigh.KeyRecord = high.data();
    // A lower bound of 1500 with an upper bound of 10 gives no values, and the estimate is 0, not
    // negative.
    EXPECT_EQ(index->EstimateRange(kSession, &lowerTooHigh, &upper, count), 0);
    // With no bounds, the estimate is the whole count.
    EXPECT_EQ(index->EstimateRange(kSession, nullptr, nullptr, count), count);
    EXPECT_EQ(TZDBBTreeRecordIndex::ConditionOrder(soGreater), -1);
    EXPECT_EQ(TZDBBTreeRecordIndex::ConditionOrder(soLessOrEqual), 1);
    EXPECT_EQ(TZDBBTreeRecordIndex::ConditionOrder(soEqual), 0);
}

TEST_F(RecordIndexTest, CreateFillsFromTheTableAndRebuildRestores) {
    db = std::make_unique<TTestDatabase>(4096);
    for (int32_t v : {5, 3, 9, 1}) {
        TZDBRecordID id;
        // The records are stored before the index exists and are not indexed by hand.
        records->Insert(kSession, Number(v).data(), id);
    }
    MakeIndex({"cislo"});
    // Create indexed the four stored records, so they come out in key order.
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 3, 5, 9}));
    index->Empty(kSession);
    EXPECT_EQ(index->Count(kSession), 0);
    // Rebuild refills the emptied index from the stored records.
    index->Rebuild(kSession);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 3, 5, 9}));
    index->Drop(kSession);
    EXPECT_EQ(index->RootPageNo(), -1);
}

// Scans by every condition in both directions over a three-level tree of cut text keys with
// long runs of equal prefixes and equal values, against a model ordered by whole values.
TEST_F(RecordIndexTest, ConditionScansOverCutKeysMatchAModel) {
    // Keys are cut at 4 characters on 512-byte pages. The 2500 values of 3..8 letters over {a, b}
    // give long runs of tied cut keys, and many duplicate whole values.
    MakeIndex({"jmeno"}, 4, false, 512);
    std::mt19937 random(5);
    std::vector<std::pair<std::string, TZDBRecordID>> model;
    for (int i = 0; i < 2500; ++i) {
        std::string value;
        const size_t length = 3 + random() % 6;
        for (size_t c = 0; c < length; ++c)
            value += static_cast<char>('a' + random() % 2);
        model.push_back({value, Add(Name(value))});
    }
    index->Check(kSession);
    auto compare = [](const std::string& a, const std::string& b) {
        return CompareResultSign(CompareValueData(
            {bftString, reinterpret_cast<const uint8_t*>(a.c_str()), int32_t(a.size() + 1), false},
            {bftString, reinterpret_cast<const uint8_t*>(b.c_str()), int32_t(b.size() + 1), false},
            false, -1, false));
    };
    // The model orders by whole value, then by identifier, the order the index must give.
    std::sort(model.begin(), model.end(), [&](const auto& a, const auto& b) {
        const int c = compare(a.first, b.first);
        return c < 0 || (c == 0 && CompareRecordIDs(a.second, b.second) < 0);
    });
    // The probes are shorter than, equal to and longer than the 4-character cut. "a" and "c" sort
    // below and above every stored value.
    for (const char* probe : {"abab", "ababa", "aaa", "bbbbbbbb", "a", "c", "abba", "baaab"}) {
        std::vector<uint8_t> key = Name(probe);
        for (TZDBSearchOperator op :
             {soEqual, soLess, soGreater, soLessOrEqual, soGreaterOrEqual}) {
            for (bool forward : {true, false}) {
                std::vector<TZDBRecordID> expected;
                for (const auto& [value, id] : model) {
                    const int c = compare(value, probe);
                    // Maps each operator to the sign test it stands for; the last arm is
                    // soGreaterOrEqual.
                    const bool passes = op == soEqual         ? c == 0
                                        : op == soLess        ? c < 0
                                        : op == soGreater     ? c > 0
                                        : op == soLessOrEqual ? c <= 0
                                                              : c >= 0;
                    if (passes) expected.push_back(id);
                }
                // A backward scan returns the same records in reverse.
                if (!forward) std::reverse(expected.begin(), expected.end());
                std::vector<TZDBRecordID> found;
                // With no end bound, the scan is limited by the operator alone.
                TZDBRangeBound bound{key.data(), 0, false, op};
                TZDBRangeSearchState state;
                TZDBRecordID id;
                for (bool ok = index->RangeFirst(kSession, state, forward, &bound, nullptr, nullptr,
                                                 nullptr, id);
                     ok; ok = index->RangeNext(kSession, state, id))
                    found.push_back(id);
                EXPECT_EQ(found, expected) << probe << " op " << int(op) << " forward " << forward;
            }
        }
    }
}

// Random inserts and deletes of few distinct keys against a model, with the structural check
// along the way: splits and merges across parents with long runs of equal keys.
TEST_F(RecordIndexTest, RandomChangesMatchAModel) {
    // Small pages and only 7 distinct keys force splits and merges inside runs of equal keys.
    MakeIndex({"cislo"}, 20, false, 512);
    std::mt19937 random(11);
    auto byKeyThenId = [](const std::pair<int32_t, TZDBRecordID>& a,
                          const std::pair<int32_t, TZDBRecordID>& b) {
        return a.first != b.first ? a.first < b.first : CompareRecordIDs(a.second, b.second) < 0;
    };
    std::set<std::pair<int32_t, TZDBRecordID>, decltype(byKeyThenId)> model(byKeyThenId);
    std::vector<TZDBRecordID> live;
    for (int step = 0; step < 20000; ++step) {
        // About 55% of steps insert, and every step inserts while nothing is live.
        if (live.empty() || random() % 100 < 55) {
            records->nextSlot = static_cast<uint16_t>(random());
            records->nextPage = static_cast<int32_t>(random() % 50);
            // An identifier already in use is skipped; the step is still counted.
            if (records->records.count({records->nextPage, records->nextSlot})) continue;
            const int32_t key = static_cast<int32_t>(random() % 7);
            const TZDBRecordID id = Add(Number(key));
            model.insert({key, id});
            live.push_back(id);
        } else {
            const size_t at = random() % live.size();
            const TZDBRecordID id = live[at];
            // Swapping with the last entry removes it in constant time; the order of live does not
            // matter.
            live[at] = live.back();
            live.pop_back();
            const int32_t key = fields.Integer(records->records[id], "cislo");
            // The index is given the record's bytes before the record leaves the store.
            index->Delete(kSession, records->records[id].data(), id);
            records->Delete(kSession, id);
            model.erase({key, id});
        }
        // The structure is checked every 2500 steps and again at the end.
        if (step % 2500 == 0) index->Check(kSession);
    }
    index->Check(kSession);
    std::vector<TZDBRecordID> expected;
    for (const auto& entry : model)
        expected.push_back(entry.second);
    // A full walk must give every live identifier in key-then-identifier order.
    EXPECT_EQ(Walk(), expected);
}

} // namespace
