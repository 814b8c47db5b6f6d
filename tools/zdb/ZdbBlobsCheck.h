#pragma once
// The BLOB part of "zdb check" for one table: every BLOB reference a stored record holds must
// name a value that can be read (a small entry on a BLOB page of the table, or a large value whose
// page list is whole) and whose blocks pass their CRCs when read back through the field's
// compressed stream. The pages that hold the values are claimed for the table, a small BLOB page
// once however many values share it, so that the free-space check accounts for them.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TZDBFieldDefs;
class TZDBPageManager;

// How a problem names a stored record beyond its page and slot: " (id 57)", its autoincrement
// field (the table's record id); empty when the table has none.
std::string ZdbRecordKey(const TZDBFieldDefs& fields, const uint8_t* record);

class TZdbBlobsCheck {
public:
    TZdbBlobsCheck(TZDBPageManager& pages, const std::string& table, const TZDBFieldDefs& fields);

    // Checks the values of one stored record found at (pageNo, slot).
    void CheckRecord(int32_t pageNo, int32_t slot, const uint8_t* record);

    // The pages reached, with the structure that holds them.
    std::vector<std::pair<int32_t, std::string>> Pages;
    std::vector<std::string> Problems;

private:
    TZDBPageManager& pages_;
    std::string structure_;
    const TZDBFieldDefs& fields_;
    std::set<int32_t> smallPages_;
};
