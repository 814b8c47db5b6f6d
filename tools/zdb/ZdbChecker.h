#pragma once
// TZdbChecker: the structural check of a database file behind "zdb check". It walks every
// structure it knows from the system directory at page 2: the active-sessions file, the table
// list and each table's metadata, most-updated and lock files, and the B-trees each table's
// metadata names (ZdbBTreeCheck.h). Every page reached must be a page of the file, of the
// structure's page type, reached once only (no cycles, no page shared by two structures), and
// each chain exactly as long as its stored size needs. Record pages must belong to their table
// and hold the records the record page index lists, which add up to the state file's count; every
// index entry must name a live record under that record's key, and every record must have an
// entry in every index. The free-space maps must agree: a page is marked used exactly when it is a
// map page or reached, LastUsedPage is the highest used page, and an extent is marked full exactly
// when all its pages are used.
//
// Pages behind a structure that cannot be read are not known; they are then not reported as
// unreachable. The whole check runs under DatabaseLock, so a commit of another process is never
// seen half done. It reads only; damage is collected, not thrown, one line per problem naming the
// page and the structure.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TZDBDiskPageManager;

class TZdbChecker {
public:
    explicit TZdbChecker(TZDBDiskPageManager& pages);

    // Runs every check; the problems found, or none.
    std::vector<std::string> Run();

private:
    struct TChain {
        int32_t StoredSize = 0;
        int32_t UncompressedSize = 0;
        uint8_t Algorithm = 0;
        std::vector<uint8_t> Content; // the stored bytes of a transacted file
    };

    void Problem(int32_t pageNo, const std::string& structure, const std::string& text);
    // Takes the page for the structure; false (reported) when it cannot be one of its pages.
    bool Claim(int32_t pageNo, const std::string& structure);
    // A chain whose pages are read through the page cache (deciphered when the database is
    // encrypted), or read raw (direct-access files, stored plain). Empty when damaged.
    std::optional<TChain> WalkChain(int32_t startPage, uint16_t pageType,
                                    const std::string& structure, bool direct);
    // Notes that a structure was not walked to its end; nothing.
    std::nullopt_t Incomplete();
    // The page's header and data, or nothing (reported).
    std::optional<std::vector<uint8_t>> ReadPage(int32_t pageNo, const std::string& structure,
                                                 bool direct);

    void CheckSystemDirectory();
    void CheckTableList(int32_t startPage);
    void CheckLockFile(int32_t startPage, const std::string& structure);
    // The B-trees the table's metadata names, and the record pages its record page index lists
    // against the state file's record count (state: null when it could not be read); their
    // pages are claimed for their structures.
    void CheckTableTrees(const std::string& table, int32_t objectID, int32_t metaDataStart,
                         const TChain& metaData, const TChain* state);
    void CheckFreeSpaceMaps();

    TZDBDiskPageManager& pages_;
    int32_t pageCount_ = 0;
    int32_t maxConnections_ = -1;
    std::map<int32_t, std::string> owners_;
    // Some structure could not be walked to its end, so what it reaches is not known.
    bool incomplete_ = false;
    std::vector<std::string> problems_;
};
