// The page cipher: keys from the password, the chaining mode, names and unknown ids.
#include "engine/crypto/ZDBCipher.h"

#include "engine/base/ZDBException.h"
#include "engine/crypto/ZDBBlockCipher.h"
#include "engine/crypto/ZDBCipherKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 1) {
    std::vector<uint8_t> data(size);
    uint32_t x = seed;
    for (uint8_t& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return data;
}

std::vector<uint8_t> Enciphered(int cipherId, const std::string& password,
                                std::vector<uint8_t> data) {
    TZDBCipher(cipherId, password).Encrypt(data.data(), data.size());
    return data;
}

const char* const kNames[] = {"Rijndael_128", "Rijndael_256", "DES_Single",  "DES_Triple",
                              "Blowfish",     "Twofish_128",  "Twofish_256", "Square"};

} // namespace

TEST(ZDBCipherName, NamesAndValidIds) {
    for (int id = 0; id < 8; ++id) {
        EXPECT_EQ(ZDBCipherName(id), kNames[id]);
        EXPECT_TRUE(ZDBIsValidCipherId(id));
    }
    for (int id : {-1, 8, 100}) {
        EXPECT_FALSE(ZDBIsValidCipherId(id));
        try {
            ZDBCipherName(id);
            ADD_FAILURE() << id;
        } catch (const EZDBException& e) {
            EXPECT_EQ(e.Message(),
                      "Unknown cipher id: " + std::to_string(id) + " - Native error: 30444");
        }
    }
}

// An unknown id must not leave data plain while the file says it is enciphered.
TEST(TZDBCipher, UnknownIdIsRefused) {
    EXPECT_THROW(TZDBCipher(8, "secret"), EZDBException);
    EXPECT_THROW(TZDBCipher(-1, "secret"), EZDBException);
}

// Published RIPEMD-128 and RIPEMD-256 digests of "abc".
TEST(ZDBCipherKey, DigestOfThePasswordCutToTheKeySize) {
    const std::vector<uint8_t> ripemd128 = Hex("c14a12199c66e4ba84636b0f69144c77");
    const std::vector<uint8_t> ripemd256 =
        Hex("afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65");
    EXPECT_EQ(ZDBCipherKey(0, "abc"), ripemd128);
    EXPECT_EQ(ZDBCipherKey(1, "abc"), ripemd256);
    EXPECT_EQ(ZDBCipherKey(2, "abc"),
              std::vector<uint8_t>(ripemd128.begin(), ripemd128.begin() + 8));
    EXPECT_EQ(ZDBCipherKey(4, "abc"), ripemd256);
    EXPECT_EQ(ZDBCipherKey(5, "abc"), ripemd128);
    EXPECT_EQ(ZDBCipherKey(6, "abc"), ripemd256);
    EXPECT_EQ(ZDBCipherKey(7, "abc"), ripemd128);
    // The empty password still gives a key (published RIPEMD-128 of "").
    EXPECT_EQ(ZDBCipherKey(0, ""), Hex("cdf26213a150dc3ecb610f18f6b38b46"));
}

TEST(ZDBCipherKey, TripleDesGetsThreeDifferentKeys) {
    const std::vector<uint8_t> key = ZDBCipherKey(3, "abc");
    ASSERT_EQ(key.size(), 24u);
    const std::vector<uint8_t> ripemd128 = Hex("c14a12199c66e4ba84636b0f69144c77");
    EXPECT_TRUE(std::equal(ripemd128.begin(), ripemd128.end(), key.begin()));
    const std::set<std::vector<uint8_t>> parts = {{key.begin(), key.begin() + 8},
                                                  {key.begin() + 8, key.begin() + 16},
                                                  {key.begin() + 16, key.end()}};
    EXPECT_EQ(parts.size(), 3u);
    EXPECT_EQ(ZDBCipherKey(3, "abc"), key);
}

// Sizes around every block size in use (8, 16, 24), the password check block (256) and a
// page's data part (4056).
TEST(TZDBCipher, RoundTripForEveryCipherAndSize) {
    for (int id = 0; id < 8; ++id) {
        const TZDBCipher cipher(id, "Heslo 123");
        EXPECT_EQ(cipher.CipherId(), id);
        for (size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 256, 4056}) {
            SCOPED_TRACE(std::to_string(id) + "/" + std::to_string(size));
            const std::vector<uint8_t> plain = Pattern(size, static_cast<uint8_t>(id));
            std::vector<uint8_t> data = plain;
            cipher.Encrypt(data.data(), data.size());
            EXPECT_TRUE(size == 0 || data != plain);
            cipher.Decrypt(data.data(), data.size());
            EXPECT_EQ(data, plain);
        }
    }
}

TEST(TZDBCipher, EmptyDataWithNullPointerIsAccepted) {
    const TZDBCipher cipher(0, "x");
    cipher.Encrypt(nullptr, 0);
    cipher.Decrypt(nullptr, 0);
}

// Each page is enciphered on its own: the same key, the same start, the same result, also from
// a second object; a cipher object can be used for many pages.
TEST(TZDBCipher, DeterministicPerPasswordAndCipherId) {
    const std::vector<uint8_t> plain = Pattern(4056);
    for (int id = 0; id < 8; ++id) {
        const TZDBCipher cipher(id, "pw");
        std::vector<uint8_t> first = plain;
        std::vector<uint8_t> second = plain;
        cipher.Encrypt(first.data(), first.size());
        cipher.Encrypt(second.data(), second.size());
        EXPECT_EQ(first, second) << id;
        EXPECT_EQ(Enciphered(id, "pw", plain), first) << id;
    }
}

TEST(TZDBCipher, DifferentPasswordsAndIdsGiveDifferentData) {
    const std::vector<uint8_t> plain = Pattern(4056);
    std::set<std::vector<uint8_t>> seen;
    for (int id = 0; id < 8; ++id) {
        for (const char* password : {"pw", "pW", "pw ", "another password"})
            EXPECT_TRUE(seen.insert(Enciphered(id, password, plain)).second)
                << id << " " << password;
    }
    // Even a short tail differs between passwords.
    EXPECT_NE(Enciphered(0, "a", Pattern(5)), Enciphered(0, "b", Pattern(5)));
}

// Deciphering with the wrong password or cipher does not give the plain data back (the
// password check relies on this).
TEST(TZDBCipher, WrongPasswordDoesNotDecipher) {
    const std::vector<uint8_t> plain = Pattern(256);
    std::vector<uint8_t> data = Enciphered(3, "right", plain);
    TZDBCipher(3, "wrong").Decrypt(data.data(), data.size());
    EXPECT_NE(data, plain);
    data = Enciphered(5, "right", plain);
    TZDBCipher(6, "right").Decrypt(data.data(), data.size());
    EXPECT_NE(data, plain);
}

// The stored format: C = E(P xor F), F = F xor C from F = E(0) under the password's key, and a
// partial tail xored with E(F). Rebuilt here from the block function for every cipher.
TEST(TZDBCipher, ChainingModeAsStored) {
    for (int id = 0; id < 8; ++id) {
        SCOPED_TRACE(id);
        const TZDBBlockCipher block(id, ZDBCipherKey(id, "format"));
        const size_t n = block.BlockSize();
        const std::vector<uint8_t> plain = Pattern(3 * n + n / 2 + 1);

        std::vector<uint8_t> expected(plain.size());
        std::vector<uint8_t> feedback(n, 0);
        block.EncryptBlock(feedback.data(), feedback.data());
        std::vector<uint8_t> mixed(n);
        size_t at = 0;
        for (; at + n <= plain.size(); at += n) {
            for (size_t i = 0; i < n; ++i)
                mixed[i] = plain[at + i] ^ feedback[i];
            block.EncryptBlock(mixed.data(), &expected[at]);
            for (size_t i = 0; i < n; ++i)
                feedback[i] ^= expected[at + i];
        }
        block.EncryptBlock(feedback.data(), mixed.data());
        for (size_t i = 0; at + i < plain.size(); ++i)
            expected[at + i] = plain[at + i] ^ mixed[i];

        EXPECT_EQ(Enciphered(id, "format", plain), expected);
    }
}

// A change in one block changes that block and every later one, never an earlier one.
TEST(TZDBCipher, ChangeReachesOnlyLaterBlocks) {
    for (int id = 0; id < 8; ++id) {
        const size_t n = TZDBBlockCipher(id, ZDBCipherKey(id, "p")).BlockSize();
        std::vector<uint8_t> plain = Pattern(4 * n);
        const std::vector<uint8_t> before = Enciphered(id, "p", plain);
        plain[2 * n - 1] ^= 1;
        const std::vector<uint8_t> after = Enciphered(id, "p", plain);
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + n, after.begin())) << id;
        for (size_t b = 1; b < 4; ++b)
            EXPECT_FALSE(std::equal(before.begin() + b * n, before.begin() + (b + 1) * n,
                                    after.begin() + b * n))
                << id << " block " << b;
    }
}
