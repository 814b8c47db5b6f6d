// The record converter's copy plan against the field-by-field conversion it replaces in record
// pages: the same bytes both ways for layouts with and without BLOB slots, and the bytes one
// form has beyond the other cleared whatever the target held before.
#include "RecordTestSupport.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/RecordConverter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct TLayoutCase {
    const char* Name;
    std::vector<std::pair<uint8_t, int32_t>> Fields; // advanced type, size
};

std::vector<uint8_t> RandomBytes(size_t size, std::mt19937& random) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

TEST(RecordConverter, SameBytesAsTheFieldByFieldConversion) {
    const std::vector<TLayoutCase> cases = {
        {"fixed fields only", {{aftInteger, 0}, {aftString, 30}, {aftString, 8}, {aftFloat, 0}}},
        {"BLOB first", {{aftBlob, 0}, {aftInteger, 0}, {aftString, 12}}},
        {"BLOBs between and last",
         {{aftInteger, 0}, {aftGraphic, 0}, {aftWideString, 20}, {aftMemo, 0}}},
        {"two bitmap bytes",
         {{aftByte, 0},
          {aftWord, 0},
          {aftLargeint, 0},
          {aftBlob, 0},
          {aftDate, 0},
          {aftLogical, 0},
          {aftGuid, 0},
          {aftBlob, 0},
          {aftCurrency, 0},
          {aftString, 5}}},
        {"one field", {{aftAutoInc, 0}}},
    };
    std::mt19937 random(7);
    for (const TLayoutCase& layout : cases) {
        SCOPED_TRACE(layout.Name);
        TTestFields fields;
        for (size_t i = 0; i < layout.Fields.size(); ++i)
            fields.Add("f" + std::to_string(i), layout.Fields[i].first, layout.Fields[i].second);
        const TZDBRecordConverter converter(fields.defs);
        const size_t storedSize = static_cast<size_t>(fields.defs.RecordSize());
        const size_t memorySize = static_cast<size_t>(fields.defs.MemoryRecordSize());
        ASSERT_EQ(converter.StoredSize(), fields.defs.RecordSize());
        ASSERT_EQ(converter.MemorySize(), fields.defs.MemoryRecordSize());

        const std::vector<uint8_t> stored = RandomBytes(storedSize, random);
        std::vector<uint8_t> expectedMemory(memorySize);
        StoredToMemoryRecord(fields.defs, stored.data(), expectedMemory.data());
        // Whatever the target held before must not show through.
        std::vector<uint8_t> memory(memorySize, 0xA5);
        converter.StoredToMemory(stored.data(), memory.data());
        EXPECT_EQ(memory, expectedMemory);

        const std::vector<uint8_t> source = RandomBytes(memorySize, random);
        std::vector<uint8_t> expectedStored(storedSize);
        MemoryToStoredRecord(fields.defs, source.data(), expectedStored.data());
        std::vector<uint8_t> back(storedSize, 0x5A);
        converter.MemoryToStored(source.data(), back.data());
        EXPECT_EQ(back, expectedStored);
    }
}

} // namespace
