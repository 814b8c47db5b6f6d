#pragma once
// ZDBCipherKey: the key of a cipher id derived from the password text.
//
// The key is the id's hash (RIPEMD-128 or RIPEMD-256) of the password bytes, no terminator, cut
// to the cipher's key size. A key longer than the digest (DES_Triple: 24 bytes from a 16-byte
// RIPEMD-128 digest) is continued with the hash of the previous digest, and so on, so that the
// third DES key differs from the first two instead of repeating the first.
#include <cstdint>
#include <string_view>
#include <vector>

std::vector<uint8_t> ZDBCipherKey(int cipherId, std::string_view password);
