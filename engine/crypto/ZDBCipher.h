#pragma once
// TZDBCipher: the page cipher of an encrypted database, chosen by cipher id, keyed from the
// password.
//
// Cipher ids (name, block cipher, key hash):
//   0 "Rijndael_128"  AES, key RIPEMD-128          4 "Blowfish"     Blowfish, key RIPEMD-256
//   1 "Rijndael_256"  AES, key RIPEMD-256          5 "Twofish_128"  Twofish, key RIPEMD-128
//   2 "DES_Single"    DES, key RIPEMD-128          6 "Twofish_256"  Twofish, key RIPEMD-256
//   3 "DES_Triple"    DES-EDE3 on 24-byte blocks   7 "Square"       Square, key RIPEMD-128
//                     (three DES blocks side by side), key RIPEMD-128
//
// Encrypt/Decrypt work in place and never change the length: each full block P becomes
// C = E(P xor F), then F = F xor C; a trailing partial block is xored with E(F). F starts from
// the initialisation vector E(zero block) under the same key, which depends only on the
// password and the cipher id, so every page (and the password check block) is enciphered on its
// own with the same starting state. Keys: see ZDBCipherKey.h.
//
// Keying costs one hash and one key schedule (Blowfish's alone is about 500 block
// encryptions), so callers that encipher many pages keep one object per cipher id. An object
// is not meant to be used by several threads at once.
#include "engine/crypto/ZDBBlockCipher.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The name the cipher is known by; an id outside 0-7 raises "Unknown cipher id: %d" (30444).
std::string ZDBCipherName(int cipherId);
bool ZDBIsValidCipherId(int cipherId);

class TZDBCipher {
public:
    // An id outside 0-7 raises "Unknown cipher id: %d" (30444): data must never be stored plain
    // while the file says it is enciphered.
    TZDBCipher(int cipherId, std::string_view password);

    int CipherId() const { return cipherId_; }

    void Encrypt(uint8_t* data, size_t size) const;
    void Decrypt(uint8_t* data, size_t size) const;

private:
    using TBlock = std::array<uint8_t, ZDBMaxCipherBlock>;

    // The tail shorter than a block is xored with E(F), the same both ways.
    void XorTail(const TBlock& feedback, uint8_t* data, size_t size) const;

    int cipherId_;
    TZDBBlockCipher block_;
    TBlock iv_{};
};
