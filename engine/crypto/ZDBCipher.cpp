#include "engine/crypto/ZDBCipher.h"

#include "engine/crypto/ZDBCipherKey.h"

std::string ZDBCipherName(int cipherId) {
    return ZDBCipherKindOf(cipherId).name;
}

bool ZDBIsValidCipherId(int cipherId) {
    return cipherId >= 0 && cipherId < ZDBCipherCount;
}

// Initialisation vector: E(zero block) under the derived key. It depends only on the password
// and the cipher id (which fix key and algorithm), is the same for every page, and is never
// stored, so it reveals nothing about the key.
TZDBCipher::TZDBCipher(int cipherId, std::string_view password)
    : cipherId_(cipherId), block_(cipherId, ZDBCipherKey(cipherId, password)) {
    const TBlock zero{};
    block_.EncryptBlock(zero.data(), iv_.data());
}

void TZDBCipher::Encrypt(uint8_t* data, size_t size) const {
    const size_t blockSize = block_.BlockSize();
    TBlock feedback = iv_;
    TBlock mixed;
    for (; size >= blockSize; data += blockSize, size -= blockSize) {
        for (size_t i = 0; i < blockSize; ++i)
            mixed[i] = data[i] ^ feedback[i];
        block_.EncryptBlock(mixed.data(), data);
        for (size_t i = 0; i < blockSize; ++i)
            feedback[i] ^= data[i];
    }
    XorTail(feedback, data, size);
}

void TZDBCipher::Decrypt(uint8_t* data, size_t size) const {
    const size_t blockSize = block_.BlockSize();
    TBlock feedback = iv_;
    TBlock plain;
    for (; size >= blockSize; data += blockSize, size -= blockSize) {
        block_.DecryptBlock(data, plain.data());
        for (size_t i = 0; i < blockSize; ++i) {
            const uint8_t cipherByte = data[i];
            data[i] = plain[i] ^ feedback[i];
            feedback[i] ^= cipherByte;
        }
    }
    XorTail(feedback, data, size);
}

void TZDBCipher::XorTail(const TBlock& feedback, uint8_t* data, size_t size) const {
    if (size == 0) return;
    TBlock stream;
    block_.EncryptBlock(feedback.data(), stream.data());
    for (size_t i = 0; i < size; ++i)
        data[i] ^= stream[i];
}
