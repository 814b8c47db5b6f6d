#pragma once
// TZDBCryptoBlock: the 280 bytes after the main header that let an opener verify a password.
//
//   0   2 block size (int16, 280)
//   2   1 CipherId (0-7)
//   3   1 reserved, zero
//   4 256 PasswordCheckBlock: random bytes, stored enciphered with the password
// 260   4 CRC-32 (engine variant) of the 256 bytes in plain form
// 264  16 reserved, zero
//
// Written for every database; meaningful only when the header says the pages are enciphered.
#include <array>
#include <cstddef>
#include <cstdint>

class TZDBCipher;

struct TZDBCryptoBlock {
    static constexpr size_t Size = 280;
    static constexpr size_t CheckSize = 256;

    int16_t BlockSize = static_cast<int16_t>(Size);
    uint8_t CipherId = 0;
    std::array<uint8_t, CheckSize> PasswordCheckBlock{};
    uint32_t CheckCrc = 0;

    // Fresh random check bytes (each 0..254), their CRC, then enciphered with `cipher`.
    static TZDBCryptoBlock New(const TZDBCipher& cipher);

    void Load(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;

    // Whether `cipher` deciphers the check block to bytes with the stored CRC.
    bool Verifies(const TZDBCipher& cipher) const;
};
