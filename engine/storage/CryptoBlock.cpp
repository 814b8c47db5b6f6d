/*
 * Builds, stores and checks the password check block. New draws random check bytes, records their
 * CRC while they are still plain, then enciphers them in place. Verifies deciphers a copy and
 * compares its CRC with the stored one.
 */
#include "engine/storage/CryptoBlock.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBCrc32.h"
#include "engine/crypto/ZDBCipher.h"
#include "platform/os/OSRandom.h"

#include <cstring>

using zdb::LoadLE;
using zdb::StoreLE;

TZDBCryptoBlock TZDBCryptoBlock::New(const TZDBCipher& cipher) {
    TZDBCryptoBlock block;
    block.CipherId = static_cast<uint8_t>(cipher.CipherId());
    for (uint8_t& b : block.PasswordCheckBlock)
        b = static_cast<uint8_t>(OSRandom(255));
    // The CRC has to be taken before Encrypt, as Verifies compares it with the deciphered bytes.
    block.CheckCrc = ZDBCrc32(0, block.PasswordCheckBlock.data(), CheckSize);
    cipher.Encrypt(block.PasswordCheckBlock.data(), CheckSize);
    return block;
}

void TZDBCryptoBlock::Load(const uint8_t* b) {
    // The block size is taken as stored, without a check. Bytes 3 and 264-279 are skipped.
    BlockSize = LoadLE<int16_t>(b);
    CipherId = b[2];
    std::memcpy(PasswordCheckBlock.data(), b + 4, CheckSize);
    CheckCrc = LoadLE<uint32_t>(b + 4 + CheckSize);
}

void TZDBCryptoBlock::Store(uint8_t* b) const {
    // Zeroing all 280 bytes first leaves the reserved byte 3 and bytes 264-279 zero.
    std::memset(b, 0, Size);
    StoreLE<int16_t>(b, BlockSize);
    b[2] = CipherId;
    std::memcpy(b + 4, PasswordCheckBlock.data(), CheckSize);
    StoreLE<uint32_t>(b + 4 + CheckSize, CheckCrc);
}

bool TZDBCryptoBlock::Verifies(const TZDBCipher& cipher) const {
    // A copy is deciphered, so the stored block stays enciphered.
    std::array<uint8_t, CheckSize> plain = PasswordCheckBlock;
    cipher.Decrypt(plain.data(), CheckSize);
    return ZDBCrc32(0, plain.data(), CheckSize) == CheckCrc;
}
