/*
 * Checks a database file's structures under the database lock and collects one problem line per
 * fault instead of throwing. Run reads the header's page count, then walks the system directory;
 * its entries lead to the active-sessions file and the table list, and the table list leads to
 * each table's chains and, through ZdbCheckTableBTrees and ZdbCheckTableRecords, to its tree and
 * record pages. Every page reached is claimed in owners_, so a second claim shows a cycle or a
 * shared page. CheckFreeSpaceMaps must come last, because it compares the map bits against owners_
 * and incomplete_, which the walk fills.
 */
#include "tools/zdb/ZdbChecker.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/storage/Compression.h"
#include "engine/storage/DatabaseLockGuard.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/InternalFileHeader.h"
#include "engine/storage/PageGuard.h"
#include "engine/storage/PageType.h"
#include "engine/storage/SystemDirectory.h"
#include "engine/storage/TableListFile.h"
#include "platform/text/CodePage.h"
#include "platform/text/Format.h"
#include "tools/zdb/ZdbBTreeCheck.h"
#include "tools/zdb/ZdbRecordsCheck.h"
#include "tools/zdb/ZdbTableMetaData.h"

#include <algorithm>
#include <cctype>

namespace {

// The page header sits ahead of each page's data: chain contents, PFS bits and EAM entries are all
// read from this offset on.
constexpr int32_t PageHeaderSize = TZDBPageHeader::Size;
// A lock file must hold this many bytes per connection slot; for example, 10 slots need 120 bytes.
constexpr int32_t LockFileBytesPerSlot = 12;

// Only a to z are changed. Other bytes, including UTF-8 sequences, pass through, so duplicate
// table names match regardless of ASCII letter case only.
std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

TZdbChecker::TZdbChecker(TZDBDiskPageManager& pages) : pages_(pages) {}

std::vector<std::string> TZdbChecker::Run() {
    // The lock is held until Run returns, and the header is reread under it, so PageCount matches
    // the pages the walk will see.
    TZDBDatabaseLockGuard lock(pages_.Front(), 20230);
    pages_.Front().ReadHeader();
    // pageCount_ bounds every Claim and sizes the free-space bitmap, so it has to be set before
    // any walk starts.
    pageCount_ = pages_.Front().Header().PageCount;
    CheckSystemDirectory();
    // Runs after the directory walk because it judges pages by owners_ and incomplete_, which that
    // walk fills.
    CheckFreeSpaceMaps();
    return problems_;
}

// Every line has the form "page N (structure): text"; the header-level LastUsedPage problem is the
// only one pushed without it.
void TZdbChecker::Problem(int32_t pageNo, const std::string& structure, const std::string& text) {
    problems_.push_back("page " + std::to_string(pageNo) + " (" + structure + "): " + text);
}

// The first claim wins and the page keeps that owner. A later claim under the same structure name
// means the chain came back to one of its own pages; under another name, two structures share the
// page.
bool TZdbChecker::Claim(int32_t pageNo, const std::string& structure) {
    if (pageNo < 0 || pageNo >= pageCount_) {
        Problem(pageNo, structure, Format("not a page of the file (PageCount=%d)", {pageCount_}));
        return false;
    }
    if (pages_.FreeSpace().IsMapPage(pageNo)) {
        Problem(pageNo, structure, "a free-space map page in a chain");
        return false;
    }
    const auto owner = owners_.find(pageNo);
    if (owner != owners_.end()) {
        Problem(pageNo, structure,
                owner->second == structure ? "reached twice: the chain runs in a cycle"
                                           : "also a page of the " + owner->second);
        return false;
    }
    owners_.emplace(pageNo, structure);
    return true;
}

// A direct read copies the raw bytes from offset 0 and bypasses the cache. Otherwise the page
// comes through a guard with ptAny, so checking the type is left to the caller, and the bytes are
// copied so the guard is released on return. Engine exceptions become a problem and an empty
// result.
std::optional<std::vector<uint8_t>>
TZdbChecker::ReadPage(int32_t pageNo, const std::string& structure, bool direct) {
    try {
        if (direct) {
            std::vector<uint8_t> bytes(static_cast<size_t>(pages_.PageSize()));
            pages_.ReadPageBytes(bytes.data(), pageNo, pages_.PageSize(), 0);
            return bytes;
        }
        TZDBPageGuard page =
            TZDBPageGuard::Get(pages_, TZDBPageManager::SystemSession, pageNo, false, ptAny);
        return std::vector<uint8_t>(page->Buffer(), page->Buffer() + page->PageSize());
    } catch (const EZDBException& e) {
        Problem(pageNo, structure, e.Message());
        return std::nullopt;
    }
}

// Follows NextPage links from startPage. The first page's data starts with the internal file
// header, whose StoredSize fixes how many pages the chain needs. The walk succeeds exactly at that
// count. It is cut short, and marked incomplete, on a bad claim, read, page type or header, or
// when the chain ends early.
std::optional<TZdbChecker::TChain> TZdbChecker::WalkChain(int32_t startPage, uint16_t pageType,
                                                          const std::string& structure,
                                                          bool direct) {
    const int32_t dataSize = pages_.PageSize() - PageHeaderSize;
    TChain chain;
    // Starts at 1 so the first page is read before its header gives the real count.
    int32_t needed = 1;
    int32_t count = 0;
    // Skips the internal file header, but on the first page only; offset is reset to 0 after it.
    int32_t offset = TZDBInternalFileHeader::Size;
    for (int32_t pageNo = startPage;;) {
        // The claim comes before the read, so a cycle is caught as soon as it returns to a page
        // already taken.
        if (!Claim(pageNo, structure)) return Incomplete();
        std::optional<std::vector<uint8_t>> bytes = ReadPage(pageNo, structure, direct);
        if (!bytes) return Incomplete();
        const TZDBPageHeader header(bytes->data());
        // Names are looked up only for types up to ptTableIndex; any higher value prints "?".
        if (header.PageType() != pageType) {
            Problem(pageNo, structure,
                    Format("page type %d (%s), expected %d (%s)",
                           {header.PageType(),
                            header.PageType() <= ptTableIndex ? PageTypeName(header.PageType())
                                                              : std::string("?"),
                            pageType, PageTypeName(pageType)}));
            return Incomplete();
        }
        const uint8_t* data = bytes->data() + PageHeaderSize;
        if (count == 0) {
            TZDBInternalFileHeader file;
            file.Load(data);
            // A wrong header length or a negative size leaves the page count unknown, so the walk
            // cannot go on.
            if (file.HeaderLength != TZDBInternalFileHeader::Size || file.StoredSize < 0) {
                Problem(pageNo, structure, "invalid internal file header");
                return Incomplete();
            }
            chain.StoredSize = file.StoredSize;
            chain.UncompressedSize = file.UncompressedSize;
            chain.Algorithm = file.Algorithm;
            needed = ZDBInternalFilePageCount(file.StoredSize, dataSize);
        }
        // Direct chains keep only their header fields; their bytes are not collected. Each page
        // adds at most what StoredSize still lacks: with StoredSize 10, the first page copies 10
        // bytes and later pages copy none.
        if (!direct) {
            const size_t part =
                std::min(static_cast<size_t>(dataSize - offset),
                         static_cast<size_t>(chain.StoredSize) - chain.Content.size());
            chain.Content.insert(chain.Content.end(), data + offset, data + offset + part);
        }
        offset = 0;
        ++count;
        const int32_t next = header.NextPage();
        // A link past the needed count is reported, but the chain is still returned, because its
        // content is already whole.
        if (count == needed) {
            if (next != -1)
                Problem(pageNo, structure,
                        Format("the chain goes on to page %d past the %d pages its size needs",
                               {next, needed}));
            return chain;
        }
        if (next == -1) {
            Problem(
                pageNo, structure,
                Format("the chain ends after %d of the %d pages its size needs", {count, needed}));
            return Incomplete();
        }
        pageNo = next;
    }
}

// Returns nullopt so callers can write "return Incomplete();". The flag stops pages from being
// reported as unreachable, because what a broken structure reaches is not known.
std::nullopt_t TZdbChecker::Incomplete() {
    incomplete_ = true;
    return std::nullopt;
}

// The content is a list of fixed-size entries: a kind byte, then a little-endian int32 start page.
// Only the first entry of each kind is followed; a repeat is reported and skipped.
void TZdbChecker::CheckSystemDirectory() {
    const std::string structure = "system directory";
    const int32_t startPage = TZDBSystemDirectory::StartPage;
    const std::optional<TChain> directory =
        WalkChain(startPage, ptFileSystemDirectory, structure, false);
    if (!directory) return;
    // A compressed directory, or a size that is not a whole number of entries, cannot be split
    // into entries; everything behind it goes unwalked, hence Incomplete.
    if (directory->Algorithm != 0 || directory->StoredSize % TZDBSystemDirectory::EntrySize != 0) {
        Problem(startPage, structure,
                Format("%d bytes, algorithm %d: not a list of entries",
                       {directory->StoredSize, directory->Algorithm}));
        Incomplete();
        return;
    }
    std::map<uint8_t, int> seen;
    for (size_t at = 0; at < directory->Content.size(); at += TZDBSystemDirectory::EntrySize) {
        const uint8_t kind = directory->Content[at];
        const int32_t filePage = zdb::LoadLE<int32_t>(directory->Content.data() + at + 1);
        if (++seen[kind] > 1) {
            Problem(startPage, structure, Format("a second entry of kind %d", {kind}));
            continue;
        }
        if (kind == sfkActiveSessions) {
            const std::optional<TChain> sessions =
                WalkChain(filePage, ptActiveSessionList, "active-sessions file", true);
            // The sessions file's StoredSize becomes the slot count. CheckLockFile reads it, so
            // lock files are size-checked only for tables walked after it is set, and never when
            // this chain is damaged.
            if (sessions) maxConnections_ = sessions->StoredSize;
        } else if (kind == sfkTableList) {
            CheckTableList(filePage);
        } else {
            Problem(startPage, structure, Format("an entry of unknown kind %d", {kind}));
        }
    }
    // seen[kind] inserts a zero for a kind never met, so each missing kind is reported once.
    for (uint8_t kind : {sfkTableList, sfkActiveSessions})
        if (seen[kind] == 0) Problem(startPage, structure, Format("no entry of kind %d", {kind}));
}

// Each entry holds a length byte, the name in the ANSI code page, and little-endian int32s at 256,
// 260, 264 and 268: object ID, metadata start, most-updated start and lock-file start. A duplicate
// name is reported, but its chains are still walked and claimed.
void TZdbChecker::CheckTableList(int32_t startPage) {
    const std::string structure = "table list";
    const std::optional<TChain> list = WalkChain(startPage, ptTableList, structure, false);
    if (!list) return;
    if (list->Algorithm != 0 || list->StoredSize % TZDBTableListFile::EntrySize != 0) {
        Problem(startPage, structure,
                Format("%d bytes, algorithm %d: not a list of entries",
                       {list->StoredSize, list->Algorithm}));
        Incomplete();
        return;
    }
    std::map<std::string, int> names;
    for (size_t at = 0; at < list->Content.size(); at += TZDBTableListFile::EntrySize) {
        const uint8_t* entry = list->Content.data() + at;
        const std::string name =
            AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(entry + 1), entry[0]));
        const std::string table = "table '" + name + "' ";
        if (++names[AsciiUpper(name)] > 1)
            Problem(startPage, structure, "table '" + name + "' is listed twice");
        const int32_t objectID = zdb::LoadLE<int32_t>(entry + 256);
        const int32_t metaDataStart = zdb::LoadLE<int32_t>(entry + 260);
        // Metadata and most-updated chains go through the page cache; the lock file is read
        // direct.
        const std::optional<TChain> metaData =
            WalkChain(metaDataStart, ptTableMetaData, table + "metadata file", false);
        const std::optional<TChain> state =
            WalkChain(zdb::LoadLE<int32_t>(entry + 264), ptTableMostUpdated,
                      table + "most-updated file", false);
        // The trees are checked only when the metadata chain was walked whole; a damaged
        // most-updated file passes null, which leaves the record count unchecked.
        if (metaData)
            CheckTableTrees(name, objectID, metaDataStart, *metaData, state ? &*state : nullptr);
        CheckLockFile(zdb::LoadLE<int32_t>(entry + 268), table + "lock file");
    }
}

// Decompresses the metadata when it has an algorithm, and refuses it unless the size comes out as
// UncompressedSize. The pages each report lists are claimed after the tree and record checks, so a
// page shared with an earlier structure is reported here. Record pages are checked only when the
// trees were complete and the metadata parses.
void TZdbChecker::CheckTableTrees(const std::string& table, int32_t objectID, int32_t metaDataStart,
                                  const TChain& metaData, const TChain* state) {
    std::vector<uint8_t> content = metaData.Content;
    if (metaData.Algorithm != 0 &&
        (!DecompressBuffer(metaData.Algorithm, metaData.Content.data(), metaData.StoredSize,
                           metaData.UncompressedSize, content) ||
         content.size() != static_cast<size_t>(metaData.UncompressedSize))) {
        Problem(metaDataStart, "table '" + table + "' metadata file",
                Format("the content does not decompress (algorithm %d)", {metaData.Algorithm}));
        Incomplete();
        return;
    }
    const TZdbBTreeReport trees = ZdbCheckTableBTrees(pages_, table, metaDataStart, content);
    problems_.insert(problems_.end(), trees.Problems.begin(), trees.Problems.end());
    if (!trees.Complete) Incomplete();
    for (const auto& [pageNo, tree] : trees.Pages)
        Claim(pageNo, tree);

    TZdbTableMetaData definitions;
    std::string problem;
    if (!trees.Complete || !ZdbReadTableMetaData(content, definitions, problem)) return;
    // With no readable state, or a state that does not fit the field count, the count is nullopt
    // and the records are checked without a total.
    const std::optional<int64_t> count =
        state ? ZdbStateRecordCount(state->Content, definitions.Fields.Count()) : std::nullopt;
    if (state && !count)
        Problem(definitions.RecordPageIndexRoot, "table '" + table + "' most-updated file",
                Format("%d bytes: not the state of %d fields",
                       {state->StoredSize, definitions.Fields.Count()}));
    const TZdbRecordsReport records =
        ZdbCheckTableRecords(pages_, table, objectID, definitions.RecordPageIndexRoot,
                             definitions.Fields, definitions.Indexes, count);
    problems_.insert(problems_.end(), records.Problems.begin(), records.Problems.end());
    if (!records.Complete) Incomplete();
    for (const auto& [pageNo, structure] : records.Pages)
        Claim(pageNo, structure);
}

// The slot count stays -1 until the sessions file is read; until then only the chain is walked.
// With 8 slots, the file must hold 96 bytes.
void TZdbChecker::CheckLockFile(int32_t startPage, const std::string& structure) {
    const std::optional<TChain> locks = WalkChain(startPage, ptTableLocks, structure, true);
    if (!locks || maxConnections_ < 0) return;
    if (locks->StoredSize != LockFileBytesPerSlot * maxConnections_)
        Problem(
            startPage, structure,
            Format("%d bytes, but %d connection slots need %d",
                   {locks->StoredSize, maxConnections_, LockFileBytesPerSlot * maxConnections_}));
}

// A PFS page stands at every multiple of perPFS and holds one bit per page, low bit first. For
// page first+13, the bit is bit 5 of data byte 1. An unreadable or mistyped PFS page leaves later
// bits unknown, so the rest of the map check is skipped.
void TZdbChecker::CheckFreeSpaceMaps() {
    const std::string structure = "free-space map";
    const TZDBDatabaseFreeSpaceManager& space = pages_.FreeSpace();
    const int64_t perPFS = space.PagesPerPFS();
    std::vector<bool> used(static_cast<size_t>(pageCount_), false);
    for (int64_t first = 0; first < pageCount_; first += perPFS) {
        const int32_t pfs = static_cast<int32_t>(first);
        std::optional<std::vector<uint8_t>> page = ReadPage(pfs, structure, true);
        if (!page) return;
        const uint16_t type = TZDBPageHeader(page->data()).PageType();
        if (type != ptPFS) {
            Problem(pfs, structure, Format("PFS page has page type %d", {type}));
            return;
        }
        for (int64_t n = first; n < std::min<int64_t>(first + perPFS, pageCount_); ++n) {
            const int64_t bit = n - first;
            used[static_cast<size_t>(n)] =
                ((*page)[PageHeaderSize + bit / 8] >> (bit % 8) & 1) != 0;
        }
    }
    // The highest used page that is not a map page; -1 when none is used.
    int32_t highest = -1;
    for (int32_t n = 0; n < pageCount_; ++n) {
        const bool isMap = space.IsMapPage(n);
        const bool reached = owners_.count(n) != 0;
        if (used[static_cast<size_t>(n)] && !isMap) highest = n;
        // Map pages must be marked used; used pages must be reached unless some walk was
        // incomplete; reached pages must be used.
        if (isMap && !used[static_cast<size_t>(n)])
            Problem(n, structure, "a map page marked free");
        else if (!isMap && used[static_cast<size_t>(n)] && !reached && !incomplete_)
            Problem(n, structure, "marked used, but no structure reaches it");
        else if (reached && !used[static_cast<size_t>(n)])
            Problem(n, owners_[n], "reached, but marked free");
    }
    const int32_t lastUsed = pages_.Front().Header().LastUsedPage;
    if (lastUsed != highest)
        problems_.push_back(Format("header: LastUsedPage=%d, but the highest used page is %d",
                                   {lastUsed, highest}));

    // Each EAM page holds two bits per extent, four extents per byte; the high bit (value 2) means
    // full. Extent x=6 is bits 4 to 5 of data byte 1. Extents that run past PageCount are not
    // judged, and a mistyped EAM page is skipped for the next one.
    const int64_t extentSize = pages_.Front().Header().ExtentSize;
    const int64_t perEAM = space.ExtentsPerEAM();
    for (int64_t index = 0; space.EAMPageNo(index) < pageCount_; ++index) {
        const int32_t eam = static_cast<int32_t>(space.EAMPageNo(index));
        std::optional<std::vector<uint8_t>> page = ReadPage(eam, structure, true);
        if (!page) return;
        const uint16_t type = TZDBPageHeader(page->data()).PageType();
        if (type != ptEAM) {
            Problem(eam, structure, Format("EAM page has page type %d", {type}));
            continue;
        }
        for (int64_t x = 0; x < perEAM; ++x) {
            const int64_t extent = index * perEAM + x;
            const int64_t first = extent * extentSize;
            if (first + extentSize > pageCount_) break;
            const bool full = std::all_of(used.begin() + first, used.begin() + first + extentSize,
                                          [](bool u) { return u; });
            const uint8_t entry = (*page)[PageHeaderSize + x / 4] >> (2 * (x % 4)) & 3;
            if (((entry & 2) != 0) != full)
                Problem(eam, structure,
                        Format("extent %d (pages %d-%d) is marked %s",
                               {extent, first, first + extentSize - 1,
                                full ? "not full, but all its pages are used"
                                     : "full, but some of its pages are free"}));
        }
    }
}
