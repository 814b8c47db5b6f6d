#pragma once
// GetBlobPage: a page of a BLOB value, pinned; PeekBlobPage: its bytes for reading (the page
// manager's PeekPage: valid while its generation lasts, not cached). Its type is checked here
// also when the page comes from the cache (the page manager checks it only when it reads the
// file), so that a reference or page list naming a page of another structure fails before any
// byte of that page is used: "Wrong page type. Found '%s', but wanted: '%s'" with the caller's
// code.
#include "engine/storage/PageGuard.h"
#include "engine/storage/PageType.h"

#include <cstdint>
#include <vector>

inline TZDBPageGuard GetBlobPage(TZDBPageManager& pages, int32_t session, int32_t pageNo,
                                 int32_t nativeCode) {
    TZDBPageGuard page = TZDBPageGuard::Get(pages, session, pageNo, true, ptTableBlob);
    CheckPageType(page->PageHeader().PageType(), ptTableBlob, nativeCode);
    return page;
}

// The page's bytes, header first.
inline const uint8_t* PeekBlobPage(TZDBPageManager& pages, int32_t session, int32_t pageNo,
                                   int32_t nativeCode) {
    const uint8_t* bytes = pages.PeekPage(session, pageNo, ptTableBlob);
    CheckPageType(PeekedHeader(bytes).PageType(), ptTableBlob, nativeCode);
    return bytes;
}

// The data area of a BLOB page wanted once (a small value, copied out at once): read from the
// file into `scratch` when the page manager can read it so (no version of it in memory, a plain
// file nobody else changes; the read makes the checks a page read makes), which costs less than
// the first touch of the page in place; else as PeekBlobPage gives it. Valid until `scratch`
// changes or, for peeked bytes, the page manager's generation moves.
inline const uint8_t* ReadBlobPageData(TZDBPageManager& pages, int32_t session, int32_t pageNo,
                                       int32_t nativeCode, std::vector<uint8_t>& scratch) {
    const int32_t dataSize = pages.PageSize() - pages.HeaderSize();
    scratch.resize(static_cast<size_t>(dataSize));
    const TZDBDataPiece piece{0, dataSize, scratch.data()};
    if (pages.ReadStoredData(session, pageNo, &piece, 1, ptTableBlob)) return scratch.data();
    return PeekBlobPage(pages, session, pageNo, nativeCode) + pages.HeaderSize();
}
