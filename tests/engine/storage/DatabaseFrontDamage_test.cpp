// Damaged front areas: each must give a clean engine error when the file is opened or used.
#include "engine/base/Bytes.h"
#include "engine/storage/DatabaseFront.h"
#include "engine/storage/DatabasePassword.h"
#include "engine/storage/FrontTestSupport.h"
#include "platform/os/TestTempDir.h"

#include <functional>
#include <limits>

using zdb::StoreLE;

namespace {

// `damage` changes a copy of a good file image. `code` is the engine error expected from opening
// it, and an empty `message` means only the code is compared.
struct DamageCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t code;
    const char* message; // without the native-error tail; empty = code only
};

const char* const InvalidFormat = "Invalid database format";

// The byte offsets match the layout checked in DatabaseFront_test. The good image has two pages,
// so a page count of 3 runs past the end of the file, and a last used page of 2 is not below the
// count. The page header is 40 bytes, so a page size of 40 leaves no room for data. A file cut to
// 200 or 50 bytes stops inside the crypto block or the header and gives 30439 instead of a format
// error.
const DamageCase Cases[] = {
    {"page size 0", [](auto& b) { StoreLE<uint16_t>(&b[26], 0); }, 20237, InvalidFormat},
    {"page size equal to the page header", [](auto& b) { StoreLE<uint16_t>(&b[26], 40); }, 20237,
     InvalidFormat},
    {"extent size 0", [](auto& b) { StoreLE<uint16_t>(&b[28], 0); }, 20237, InvalidFormat},
    {"header size 77", [](auto& b) { StoreLE<int16_t>(&b[16], 77); }, 20237, InvalidFormat},
    {"negative page count", [](auto& b) { StoreLE<int32_t>(&b[30], -1); }, 20237, InvalidFormat},
    {"pages beyond the end of the file", [](auto& b) { StoreLE<int32_t>(&b[30], 3); }, 20237,
     InvalidFormat},
    {"huge page count", [](auto& b) { StoreLE<int32_t>(&b[30], 0x7FFFFFFF); }, 20237,
     InvalidFormat},
    {"last used page not below the page count", [](auto& b) { StoreLE<int32_t>(&b[34], 2); }, 20237,
     InvalidFormat},
    {"last used page below -1", [](auto& b) { StoreLE<int32_t>(&b[34], -2); }, 20237,
     InvalidFormat},
    {"version not a number",
     [](auto& b) { StoreLE<double>(&b[18], std::numeric_limits<double>::quiet_NaN()); }, 20237,
     InvalidFormat},
    {"version infinite",
     [](auto& b) { StoreLE<double>(&b[18], std::numeric_limits<double>::infinity()); }, 20237,
     InvalidFormat},
    {"crypto block size 0", [](auto& b) { StoreLE<int16_t>(&b[76], 0); }, 20237, InvalidFormat},
    {"lock area size 0", [](auto& b) { StoreLE<int16_t>(&b[356], 0); }, 20237, InvalidFormat},
    {"lock area size 4 (object counter on the lock bytes)",
     [](auto& b) { StoreLE<int16_t>(&b[356], 4); }, 20237, InvalidFormat},
    {"negative lock area size", [](auto& b) { StoreLE<int16_t>(&b[356], -300); }, 20237,
     InvalidFormat},
    {"lock area size past the end of the file", [](auto& b) { StoreLE<int16_t>(&b[356], 30000); },
     20237, InvalidFormat},
    {"encrypted with an unknown cipher id",
     [](auto& b) {
         // Byte 43 at 0xFF marks the file as encrypted, and byte 78 holds the cipher id. Valid ids
         // run 0–7, so 9 names no cipher.
         b[43] = 0xFF;
         b[78] = 9;
     },
     20237, InvalidFormat},
    {"file cut inside the crypto block", [](auto& b) { b.resize(200); }, 30439, ""},
    {"file cut inside the header", [](auto& b) { b.resize(50); }, 30439, ""},
    {"signature damaged", [](auto& b) { b[3] = 'X'; }, 10470,
     "Invalid file format. Found signature: 'ZDBXTORAGEFILE01', expected: 'ZDBSTORAGEFILE01'"},
    {"empty file", [](auto& b) { b.clear(); }, 10470,
     "Invalid file format. Found signature: '?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?', expected: "
     "'ZDBSTORAGEFILE01'"},
};

TEST(DatabaseFrontDamage, EveryDamagedFrontAreaGivesACleanEngineError) {
    TTestTempDir dir;
    const std::string path = dir.File("damaged.zdb");
    std::vector<uint8_t> good;
    {
        TZDBDatabaseFront front;
        // CreateDatabase takes the extent size before the page size. Growing to two pages and
        // writing the header gives the image a stored page count of 2 and a length that matches
        // it.
        front.CreateDatabase(path, {}, 8, 1024);
        front.GrowFile(2);
        front.WriteHeader();
        front.CloseDatabase();
        good = ReadAllBytes(path);
    }
    for (const DamageCase& c : Cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an unchanged copy of the good image, so only one field is damaged
        // at a time.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        WriteAllBytes(path, bytes);
        TZDBDatabaseFront front;
        front.Retry() = {2, 1};
        TZDBPassword password;
        bool multiUser = true, repair = false, readOnly = false;
        ExpectEngineError(
            [&] { front.OpenDatabase(path, password, multiUser, false, repair, readOnly); }, c.code,
            c.message);
        // After a failed open the front is left closed, with nothing half-open.
        EXPECT_FALSE(front.IsOpen());
    }
}

TEST(DatabaseFrontDamage, ValuesChangedBehindAnOpenDatabaseAreCheckedOnReload) {
    TTestTempDir dir;
    const std::string path = dir.File("changed.zdb");
    TZDBDatabaseFront front;
    front.CreateDatabase(path, {}, 8, 1024);
    front.CloseDatabase();
    TZDBPassword password;
    bool multiUser = true, repair = false, readOnly = false;
    front.OpenDatabase(path, password, multiUser, false, repair, readOnly);

    // The bytes are written through a separate handle, so only the file changes and not what the
    // open front holds in memory. The code 1 is only used if this write fails.
    auto patch = [&](int64_t position, std::vector<uint8_t> bytes) {
        TZDBDatabaseFile other;
        other.OpenFile(path, TOSAccess::ReadWrite, TOSShare::ReadWrite);
        other.WriteStrict(bytes.data(), 1, position, static_cast<uint32_t>(bytes.size()));
    };
    // 0x00, 0x08 stored little-endian is 0x0800, which is 2048.
    patch(26, {0x00, 0x08}); // page size 2048 instead of 1024
    ExpectEngineError([&] { front.ReadHeader(); }, 20237, InvalidFormat);
    // The page size is set back to 1024 before the next patch, so each failing check has only one
    // cause.
    patch(26, {0x00, 0x04});
    patch(30, {0x05, 0, 0, 0}); // five pages in a file that has none
    ExpectEngineError([&] { front.ReadHeader(); }, 20237, InvalidFormat);
    patch(30, {0, 0, 0, 0});
    // With both fields restored, the reload passes again.
    front.ReadHeader();
    patch(376, {0xFF, 0xFF, 0xFF, 0xFF}); // object counter -1
    // NextObjectID reads the counter from the file, so a counter changed on disk is noticed. A
    // negative value is a format error.
    ExpectEngineError([&] { front.NextObjectID(); }, 20237, InvalidFormat);
    patch(376, {0xFF, 0xFF, 0xFF, 0x7F}); // the last id there is
    // The bytes FF FF FF 7F make 0x7FFFFFFF, the largest int32, so issuing the next id would
    // overflow.
    ExpectEngineError([&] { front.NextObjectID(); }, 30449, "Integer overflow");
}

} // namespace
