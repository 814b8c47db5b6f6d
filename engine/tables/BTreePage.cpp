/*
 * Reads, creates and edits B-tree pages in place: Read pins an existing index page and checks its
 * header, Add pins a new one with a blank header. Entry edits keep entries packed right after both
 * headers; each first grows the target image through Reserve, then copies bytes, then sets the
 * count. The header copies let split-off pages and a collapsing root keep flags and key size
 * consistent.
 */
#include "engine/tables/BTreePage.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/storage/PageType.h"
#include "engine/tables/BTreeErrors.h"

#include <cstring>

using zdb::LoadLE;
using zdb::StoreLE;

using BTreeErrors::Violated;

TZDBBTreePage TZDBBTreePage::Read(TZDBPageManager& manager, int32_t session, int32_t pageNo,
                                  const TZDBBTreeShape& shape) {
    TZDBBTreePage page(TZDBPageGuard::Get(manager, session, pageNo, true, ptTableIndex), shape);
    page.CheckHeader();
    return page;
}

TZDBBTreePage TZDBBTreePage::Add(TZDBPageManager& manager, int32_t session,
                                 const TZDBBTreeShape& shape) {
    TZDBBTreePage page(TZDBPageGuard::Add(manager, session, ptTableIndex), shape);
    // A zero header means not root, not leaf, no extra header and count 0.
    std::memset(page.Data(), 0, HeaderSize);
    page.SetPrevPageNo(-1);
    page.SetNextPageNo(-1);
    return page;
}

void TZDBBTreePage::CheckHeader() const {
    const int32_t pageNo = PageNo();
    if (DataSize() < HeaderSize) Violated(pageNo, 0);
    // A page written for another key size would give wrong entry offsets, so it is rejected.
    if (LoadLE<uint16_t>(Data() + kKeySize) != shape_.KeySize) Violated(pageNo, 0);
    const int64_t entries = int64_t(DataSize()) - HeaderSize - ExtraHeaderSize();
    if (entries < 0 || Count() < 0 || int64_t(Count()) * EntrySize() > entries)
        Violated(pageNo, Count());
}

void TZDBBTreePage::SetPrevPageNo(int32_t pageNo) {
    StoreLE(Data() + kPrev, pageNo);
}

void TZDBBTreePage::SetNextPageNo(int32_t pageNo) {
    StoreLE(Data() + kNext, pageNo);
}

void TZDBBTreePage::SetCount(int32_t count) {
    StoreLE(Data() + kCount, count);
}

bool TZDBBTreePage::IsOverfull() const {
    // Example: data area 100, extra 0, entries of 10: nine entries need 108 bytes and make the
    // page over-full; eight need 98 and do not.
    return int64_t(Count()) * EntrySize() + ExtraHeaderSize() + HeaderSize > DataSize();
}

bool TZDBBTreePage::IsUnderHalf() const {
    // With the same sizes the room is 82, half of it 41, so four entries or fewer are under half.
    return Count() * EntrySize() < (DataSize() - ExtraHeaderSize() - HeaderSize) / 2;
}

bool TZDBBTreePage::CanTake(int32_t count) const {
    // Strictly below the data size, so a byte stays spare: with the sizes above, eight entries in
    // all pass (98 < 100), nine do not.
    return int64_t(Count() + count) * EntrySize() + HeaderSize + ExtraHeaderSize() < DataSize();
}

int32_t TZDBBTreePage::Capacity() const {
    return (DataSize() - HeaderSize - ExtraHeaderSize()) / EntrySize();
}

void TZDBBTreePage::Reserve(int32_t count) {
    // The page manager's own header counts too, since PageSize covers the whole image; the image
    // only grows here.
    const int64_t needed = int64_t(page_->HeaderSize()) + HeaderSize + ExtraHeaderSize() +
                           int64_t(count) * EntrySize();
    if (needed > page_->PageSize()) page_->Resize(static_cast<int32_t>(needed));
}

void TZDBBTreePage::InsertEntry(int32_t pos, const uint8_t* key, const uint8_t* reference) {
    const int32_t count = Count();
    const int32_t size = EntrySize();
    Reserve(count + 1);
    // Entry is taken after Reserve, once the image has room for the shifted tail.
    uint8_t* at = Entry(pos);
    std::memmove(at + size, at, static_cast<size_t>(count - pos) * size);
    std::memcpy(at, key, static_cast<size_t>(shape_.KeySize));
    std::memcpy(at + shape_.KeySize, reference, static_cast<size_t>(ReferenceSize()));
    // Wide entries have extra bytes past the reference; they are zeroed.
    if (size > shape_.KeySize + ReferenceSize())
        std::memset(at + shape_.KeySize + ReferenceSize(), 0,
                    static_cast<size_t>(size - shape_.KeySize - ReferenceSize()));
    SetCount(count + 1);
}

void TZDBBTreePage::RemoveEntry(int32_t pos) {
    const int32_t count = Count();
    if (count <= 0) throw EZDBException("Index error: page is empty", 20025);
    const int32_t size = EntrySize();
    uint8_t* at = Entry(pos);
    std::memmove(at, at + size, static_cast<size_t>(count - pos - 1) * size);
    SetCount(count - 1);
}

void TZDBBTreePage::MoveTailTo(int32_t from, TZDBBTreePage& to) {
    const int32_t moved = Count() - from;
    const int32_t toCount = to.Count();
    to.Reserve(toCount + moved);
    std::memcpy(to.Entry(toCount), Entry(from), static_cast<size_t>(moved) * EntrySize());
    to.SetCount(toCount + moved);
    SetCount(from);
}

void TZDBBTreePage::MoveTailToFront(int32_t from, TZDBBTreePage& to) {
    const int32_t moved = Count() - from;
    const int32_t toCount = to.Count();
    const int32_t size = EntrySize();
    to.Reserve(toCount + moved);
    // The entries already in `to` shift first to make room at its front; memmove because the
    // ranges overlap.
    std::memmove(to.Entry(moved), to.Entry(0), static_cast<size_t>(toCount) * size);
    std::memcpy(to.Entry(0), Entry(from), static_cast<size_t>(moved) * size);
    to.SetCount(toCount + moved);
    SetCount(from);
}

void TZDBBTreePage::MoveHeadTo(int32_t count, TZDBBTreePage& to) {
    const int32_t kept = Count() - count;
    const int32_t size = EntrySize();
    const int32_t toCount = to.Count();
    to.Reserve(toCount + count);
    std::memcpy(to.Entry(toCount), Entry(0), static_cast<size_t>(count) * size);
    // The kept entries close the gap at the front of this page.
    std::memmove(Entry(0), Entry(count), static_cast<size_t>(kept) * size);
    to.SetCount(toCount + count);
    SetCount(kept);
}

void TZDBBTreePage::MakeEmptyRoot() {
    std::memset(Data(), 0, HeaderSize);
    Data()[kIsRoot] = 1;
    Data()[kIsLeaf] = 1;
    SetPrevPageNo(-1);
    SetNextPageNo(-1);
    Data()[kMadeEmptyRoot] = 1;
    // Key size is written so a later Read's header check passes.
    StoreLE(Data() + kKeySize, static_cast<uint16_t>(shape_.KeySize));
}

void TZDBBTreePage::CopyHeaderFrom(const TZDBBTreePage& source) {
    // The extra header is copied too, so the new page keeps the source's leaf flag, key size,
    // entry width and entry offset.
    std::memcpy(Data(), source.Data(), static_cast<size_t>(HeaderSize + source.ExtraHeaderSize()));
    SetRoot(false);
    Data()[kMadeEmptyRoot] = 0;
    SetPrevPageNo(-1);
    SetNextPageNo(-1);
    SetCount(0);
}

void TZDBBTreePage::TakeOverChild(const TZDBBTreePage& child) {
    const size_t bytes = static_cast<size_t>(HeaderSize + child.ExtraHeaderSize()) +
                         static_cast<size_t>(child.Count()) * child.EntrySize();
    // Copies only the header and live entries; the child's page itself is not changed.
    std::memcpy(Data(), child.Data(), bytes);
    SetRoot(true);
    SetPrevPageNo(-1);
    SetNextPageNo(-1);
}
