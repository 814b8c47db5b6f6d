// zdb on a catalogue whose sizes were damaged on purpose: every damaged size, count or offset
// gives an engine error with its native code (zdb check: a problem naming the page) and exit
// status 1, never a crash or a huge allocation. zdb runs under a lowered address-space limit (as
// with ulimit -v), so that memory allocated for a size read from the file fails the case; under
// AddressSanitizer, which reserves terabytes of shadow memory, the limit cannot be set and the
// sanitizer watches instead.
#include "engine/base/Bytes.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/InternalFileHeader.h"
#include "engine/tables/DiskTableData.h"
#include "platform/os/TestTempDir.h"
#include "tools/ZdbRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t AddressSpace = 0;
#else
constexpr rlim_t AddressSpace = rlim_t{256} << 20;
#endif

constexpr int64_t PageData = 40; // the page header's size
constexpr int64_t StoredSizeAt = PageData + 1;
constexpr int64_t UncompressedSizeAt = PageData + 5;
constexpr int64_t AlgorithmAt = PageData + 9;
constexpr int32_t Huge = 0x7FFFFF00;

class ZdbDamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Run({"catalogue-init", db}).status, 0);
        const fs::path items = dir.File("items");
        fs::create_directories(items / "p");
        std::string csv = "cislo,grafika,jmeno,script,kategorie,podkategorie,file\r\n";
        for (int i = 1; i <= 3; ++i) {
            std::string picture(static_cast<size_t>(40000 * i), '\0');
            // Item 2's picture does not compress, so its bytes lie in the file as they are.
            uint32_t noise = 12345;
            for (size_t b = 0; b < picture.size(); ++b) {
                noise = noise * 1103515245u + 12345u;
                picture[b] = static_cast<char>(i == 2 ? noise >> 24 : (b / 7 + i) % 19);
            }
            if (i == 2) secondPicture = picture;
            const std::string name = "p/" + std::to_string(i) + ".bmp";
            std::ofstream(items / name, std::ios::binary) << picture;
            csv += std::to_string(i) + ",Art,item " + std::to_string(i) + ",s,,," + name + "\r\n";
        }
        std::ofstream(items / "items.csv", std::ios::binary) << csv;
        const TZdbRun import = Run({"import", db, items.string()});
        ASSERT_EQ(import.status, 0) << import.err;

        TZDBDiskDatabaseData data(db, true, 1, {}, 4096, 8);
        TZDBSessionRegistration registration;
        data.RegisterSession(registration);
        const TZDBTableListEntry entry = data.FindTable("kvitems");
        metaData = data.PageManager().Front().PageOffset(entry.MetaDataStart);
        state = data.PageManager().Front().PageOffset(entry.MostUpdatedStart);
        data.UnregisterSession(registration);
        intact = ReadTextFile(db);
    }

    TZdbRun Run(const std::vector<std::string>& args, rlim_t limit = 0) {
        return RunZdb(args, "", scratch.Path(), limit);
    }

    void Poke(int64_t position, const std::vector<uint8_t>& bytes) {
        std::fstream file(db, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(position);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> LE32(int32_t value) {
        std::vector<uint8_t> bytes(4);
        zdb::StoreLE(bytes.data(), value);
        return bytes;
    }

    TTestTempDir scratch;
    TTestTempDir dir;
    std::string db = dir.File("orlivo.zdb");
    std::string intact;
    std::string secondPicture;
    int64_t metaData = 0;
    int64_t state = 0;
};

TEST_F(ZdbDamageTest, DamagedSizesGiveEngineErrors) {
    struct TDamage {
        int64_t Offset;
        std::vector<uint8_t> Bytes;
    };
    struct TCase {
        const char* Field;
        const char* Damage;
        std::vector<TDamage> Damages; // positions relative to the structure's page
        bool InState;                 // else in the table's metadata file (which tables skips)
        int32_t Code;
    };
    const std::vector<TCase> cases = {
        {"metadata uncompressed size", "2 GB", {{UncompressedSizeAt, LE32(Huge)}}, false, 20189},
        {"metadata stored size", "2 GB", {{StoredSizeAt, LE32(Huge)}}, false, 30388},
        {"metadata sizes",
         "both 2 GB, stored as is",
         {{StoredSizeAt, LE32(Huge)}, {UncompressedSizeAt, LE32(Huge)}, {AlgorithmAt, {0}}},
         false,
         30388},
        {"metadata uncompressed size", "negative", {{UncompressedSizeAt, LE32(-5)}}, false, 30455},
        {"metadata algorithm", "unknown", {{AlgorithmAt, {9}}}, false, 20189},
        {"state sizes",
         "both 2 GB",
         {{StoredSizeAt, LE32(Huge)}, {UncompressedSizeAt, LE32(Huge)}},
         true,
         30388},
        {"state stored size", "2 GB", {{StoredSizeAt, LE32(Huge)}}, true, 30455},
    };
    for (const TCase& c : cases) {
        for (const char* command : {"tables", "export", "check"}) {
            if (!c.InState && std::string(command) == "tables") continue;
            SCOPED_TRACE(std::string(c.Field) + ", " + c.Damage + ": zdb " + command);
            std::ofstream(db, std::ios::binary | std::ios::trunc) << intact;
            for (const TDamage& d : c.Damages)
                Poke((c.InState ? state : metaData) + d.Offset, d.Bytes);
            std::vector<std::string> args{command, db};
            if (std::string(command) == "export") {
                const std::string out = dir.File("export");
                fs::remove_all(out);
                args.push_back(out);
            }
            const TZdbRun run = Run(args, AddressSpace);
            EXPECT_EQ(run.status, 1) << run.err;
            // zdb check reports the damage in its own words, naming the page.
            const std::string expected = std::string(command) == "check"
                                             ? "page "
                                             : "Native error: " + std::to_string(c.Code);
            EXPECT_NE((run.out + run.err).find(expected), std::string::npos) << run.out << run.err;
        }
    }
}

TEST_F(ZdbDamageTest, ExportWritesEveryItemItCanRead) {
    // One flipped byte in the middle of item 2's picture: its block fails its CRC-32.
    const size_t at = intact.find(secondPicture.substr(20000, 64));
    ASSERT_NE(at, std::string::npos);
    Poke(static_cast<int64_t>(at) + 10, {static_cast<uint8_t>(~intact[at + 10])});
    const std::string out = dir.File("export");
    const TZdbRun run = Run({"export", db, out}, AddressSpace);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "exported 2 items to '" + out + "'\n");
    EXPECT_NE(run.err.find("zdb: item id 2 (cislo 2): "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Native error: 10089"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("zdb: 1 items could not be read and were not exported\n"),
              std::string::npos)
        << run.err;
    const std::string csv = ReadTextFile(out + "/items.csv");
    EXPECT_NE(csv.find("\r\n1,Art,item 1,"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("\r\n2,Art,item 2,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\n3,Art,item 3,"), std::string::npos) << csv;
    EXPECT_TRUE(fs::exists(out + "/pictures/3.bmp"));

    // zdb check names the item behind the damaged value by its id, beside page and slot.
    const TZdbRun check = Run({"check", db}, AddressSpace);
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(
        check.out.find("(table 'kvitems' BLOB value): field 'obrazek' of the record at page "),
        std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find(" (id 2): Decompress buffer failed. CheckSum = "), std::string::npos)
        << check.out;
}

} // namespace
