// Keys on integer columns of every width and signedness: NULL first, values by their numbers
// (unsigned types past the signed range included), descending columns reversed, and an integer
// column leading a wider key.
#include "engine/tables/RecordKeyRef.h"

#include "RecordTestSupport.h"
#include "engine/tables/IndexDef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

// One key case: the column's type code, the field name it is added under, and its sample values.
struct TIntegerCase {
    uint8_t Type;
    const char* Name;
    std::vector<int64_t> Ascending; // values in key order, after NULL
};

// Folds any comparison result into -1, 0 or 1, because the compare methods promise only the sign;
// a raw result of -7 and one of -1 must match the same expectation.
int Sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

class IntegerKeyTest : public testing::Test {
protected:
    // Builds a key reference over fields.defs, with one index column per pair (field name,
    // descending flag). Every field must be added before this is called.
    std::unique_ptr<TZDBRecordKeyRef>
    KeyRef(const std::vector<std::pair<std::string, bool>>& cols) {
        TZDBIndexDef definition;
        definition.Name = "i";
        definition.SetColumnCount(static_cast<int32_t>(cols.size()));
        for (size_t i = 0; i < cols.size(); ++i) {
            definition.GetColumn(static_cast<int32_t>(i)).FieldName = cols[i].first;
            definition.GetColumn(static_cast<int32_t>(i)).Descending = cols[i].second;
        }
        return std::make_unique<TZDBRecordKeyRef>(definition, fields.defs);
    }
    // A record with the field set to the value's low bytes (its width), or NULL.
    std::vector<uint8_t> Record(const std::string& name, std::optional<int64_t> value) {
        // A fresh record starts with the field NULL, so a std::nullopt value needs no further
        // step.
        std::vector<uint8_t> record = fields.NewRecord();
        if (value) {
            fields.SetNull(record, name, false);
            uint8_t bytes[8];
            // All eight bytes of the int64 are stored, then only the field's MemoryDataSize
            // leading bytes are copied. For example, 0xFFFFFFFF in the 4-byte cardinal field keeps
            // its four 0xFF bytes, and 255 in the 1-byte byte field keeps one.
            zdb::StoreLE(bytes, *value);
            const TZDBFieldDef& field = fields.Field(name);
            std::memcpy(record.data() + field.MemoryOffset, bytes,
                        static_cast<size_t>(field.MemoryDataSize));
        }
        return record;
    }

    TTestFields fields;
};

TEST_F(IntegerKeyTest, EveryIntegerTypeOrdersByNumberWithNullFirst) {
    constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
    // Each list is in ascending numeric order. The unsigned lists cross the signed limit of their
    // width (128, 32768, 0x80000000), so a comparison made on the signed bytes would put those
    // values first.
    const TIntegerCase cases[] = {
        {aftShortint, "shortint", {-128, -1, 0, 1, 127}},
        {aftSmallint, "smallint", {-32768, -256, -1, 0, 255, 256, 32767}},
        {aftInteger, "integer", {INT32_MIN, -70000, -1, 0, 1, 256, 70000, INT32_MAX}},
        {aftLargeint, "largeint", {kMin64, -(int64_t(1) << 32), -1, 0, int64_t(1) << 32, kMax64}},
        {aftByte, "byte", {0, 1, 127, 128, 255}},
        {aftWord, "word", {0, 255, 256, 32767, 32768, 65535}},
        {aftCardinal, "cardinal", {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF}},
        {aftAutoIncInteger, "autoinc", {INT32_MIN, -1, 0, 1, INT32_MAX}},
    };
    // All eight fields go into one record layout before any key reference is made, so each column
    // sits at its own offset among the others.
    for (const TIntegerCase& c : cases)
        fields.Add(c.Name, c.Type);
    for (const TIntegerCase& c : cases) {
        for (bool descending : {false, true}) {
            const std::unique_ptr<TZDBRecordKeyRef> keyRef = KeyRef({{c.Name, descending}});
            // Index 0 holds NULL, so a key's position in values is its expected ascending rank.
            std::vector<std::optional<int64_t>> values{std::nullopt};
            values.insert(values.end(), c.Ascending.begin(), c.Ascending.end());
            std::vector<std::vector<uint8_t>> keys;
            for (const std::optional<int64_t>& v : values) {
                // The key buffer is sized from KeySize() and zero-filled before BuildKey writes
                // into it.
                keys.emplace_back(static_cast<size_t>(keyRef->KeySize()));
                keyRef->BuildKey(Record(c.Name, v).data(), keys.back().data());
            }
            for (size_t i = 0; i < keys.size(); ++i)
                for (size_t j = 0; j < keys.size(); ++j) {
                    // The expected sign is the order of the indices, flipped for a descending
                    // column. For a descending column, i=0 (NULL) against j=1 gives +1, so NULL
                    // sorts last there.
                    const int expected = (i < j ? -1 : i > j ? 1 : 0) * (descending ? -1 : 1);
                    // Built keys must compare the same way whether the compare is told it is on a
                    // leaf or not.
                    for (bool leaf : {false, true})
                        EXPECT_EQ(Sign(keyRef->CompareKeys(keys[i].data(), keys[j].data(), nullptr,
                                                           leaf)),
                                  expected)
                            << c.Name << (descending ? " desc " : " ") << i << " vs " << j;
                    // Comparing the two records directly must agree with comparing their built
                    // keys.
                    EXPECT_EQ(Sign(keyRef->CompareRecords(Record(c.Name, values[i]).data(),
                                                          Record(c.Name, values[j]).data())),
                              expected)
                        << c.Name << (descending ? " desc " : " ") << i << " vs " << j;
                }
        }
    }
}

TEST_F(IntegerKeyTest, AnIntegerColumnLeadingAWiderKeyDecidesFirst) {
    fields.Add("n", aftInteger);
    fields.Add("s", aftString, 10);
    const std::unique_ptr<TZDBRecordKeyRef> keyRef = KeyRef({{"n", false}, {"s", true}});
    // Builds the two-column key for one (n, s) pair through a fresh record.
    auto key = [&](int32_t n, const char* s) {
        std::vector<uint8_t> record = fields.NewRecord();
        fields.SetInteger(record, "n", n);
        fields.SetText(record, "s", s);
        std::vector<uint8_t> k(static_cast<size_t>(keyRef->KeySize()));
        keyRef->BuildKey(record.data(), k.data());
        return k;
    };
    // In key order: n ascending, then s descending.
    const std::vector<std::vector<uint8_t>> keys = {key(-5, "z"), key(-5, "a"), key(3, "b"),
                                                    key(3, "a"), key(40, "a")};
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = 0; j < keys.size(); ++j)
            EXPECT_EQ(Sign(keyRef->CompareKeys(keys[i].data(), keys[j].data(), nullptr, true)),
                      i < j   ? -1
                      : i > j ? 1
                              : 0)
                << i << " vs " << j;
    // Searching on the leading column alone: equal numbers tie whatever the text.
    keyRef->SetSearchColumns(1, -1);
    // With only the leading column in play, (3, "b") and (3, "a") tie, while (-5, "a") still sorts
    // before (3, "b") on n alone.
    EXPECT_EQ(keyRef->CompareKeys(keys[2].data(), keys[3].data(), nullptr, true), 0);
    EXPECT_LT(keyRef->CompareKeys(keys[1].data(), keys[2].data(), nullptr, true), 0);
}

} // namespace
