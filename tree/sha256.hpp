// SHA-256 (FIPS 180-4), for telling whether a directory of POP files holds
// exactly a folder's messages: a digest no two different messages share by
// any accident.
#ifndef FOLDER2POP_TREE_SHA256_HPP
#define FOLDER2POP_TREE_SHA256_HPP

#include <cstddef>
#include <cstdint>

constexpr std::size_t SHA256_SIZE = 32;

struct Sha256 {
    std::uint32_t state[8];
    std::uint64_t length;  // bytes taken so far
    unsigned char block[64];
    std::size_t used;  // bytes of block waiting for the rest of it
};

void sha256_start(Sha256& hash);
void sha256_add(Sha256& hash, const void* bytes, std::size_t count);
void sha256_finish(Sha256& hash, unsigned char (&digest)[SHA256_SIZE]);

#endif
