#pragma once
// TZDBPageHeader: the 40-byte header in front of every page of a database file, read and written
// in place in a page buffer. Pages of the memory and temporary page managers have no header.
//
//   0  4  Signature "ZDBP"
//   4  4  ChangeStamp     random at creation, +1 per disk write, 0x7FFFFFFF = freed/unreadable
//   8  2  PageType        TZDBPageType
//  10  4  NextPage        next page of a chain, -1 = none
//  14  4  DataCRC         engine CRC-32 of the plain data, kept only for enciphered pages
//  18  2  reserved 0
//  20  1  PageCipherId    cipher the data was enciphered with
//  21  1  reserved 0
//  22  4  OwnerObjectId   -1 by default
//  26  4  reserved -1
//  30 10  reserved 0
#include "engine/base/Bytes.h"

#include <cstdint>

class TZDBPageHeader {
public:
    static constexpr int32_t Size = 40;
    // Stamp of a page that was freed or could not be read.
    static constexpr int32_t InvalidStamp = 0x7FFFFFFF;
    // A stamp that reaches this value on a write wraps to 0.
    static constexpr int32_t StampWrap = 0x7FFFFFFD;
    // Initial stamps are drawn from 0..MaxInitialStamp.
    static constexpr int32_t MaxInitialStamp = 0x3FFFFFFE;

    static constexpr int ChangeStampOffset = 4;

    explicit TZDBPageHeader(uint8_t* header) : p_(header) {}

    // The header of a new page buffer (the rest of the buffer is expected to be zero).
    void Init();

    int32_t ChangeStamp() const { return zdb::LoadLE<int32_t>(p_ + ChangeStampOffset); }
    void SetChangeStamp(int32_t v) { zdb::StoreLE(p_ + ChangeStampOffset, v); }
    uint16_t PageType() const { return zdb::LoadLE<uint16_t>(p_ + 8); }
    void SetPageType(uint16_t v) { zdb::StoreLE(p_ + 8, v); }
    int32_t NextPage() const { return zdb::LoadLE<int32_t>(p_ + 10); }
    void SetNextPage(int32_t v) { zdb::StoreLE(p_ + 10, v); }
    uint32_t DataCRC() const { return zdb::LoadLE<uint32_t>(p_ + 14); }
    void SetDataCRC(uint32_t v) { zdb::StoreLE(p_ + 14, v); }
    uint8_t PageCipherId() const { return p_[20]; }
    void SetPageCipherId(uint8_t v) { p_[20] = v; }
    int32_t OwnerObjectId() const { return zdb::LoadLE<int32_t>(p_ + 22); }
    void SetOwnerObjectId(int32_t v) { zdb::StoreLE(p_ + 22, v); }

private:
    uint8_t* p_;
};
