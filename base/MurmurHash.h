#pragma once
// The 64-bit hash of byte buffers behind every hash table of states, zones and
// transition vectors. It is a variant of MurmurHash64A: the running hash is
// multiplied before each exclusive-or, and the final mix shifts by 45 and then 47.
// Stored hashes depend on it, so it must not change.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace base {

namespace detail {

inline uint64_t loadLittleEndian64(const unsigned char* p)
{
    uint64_t k;
    std::memcpy(&k, p, sizeof k);
    if constexpr (std::endian::native == std::endian::big)
        k = __builtin_bswap64(k);
    return k;
}

} // namespace detail

inline uint64_t murmurHash64A(const void* data, std::size_t length, uint32_t seed)
{
    constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
    constexpr int r = 47;
    const auto* bytes = static_cast<const unsigned char*>(data);

    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);
    const std::size_t blocks = length / 8;
    for (std::size_t i = 0; i < blocks; ++i) {
        uint64_t k = detail::loadLittleEndian64(bytes + 8 * i);
        k *= m;
        k ^= k >> r;
        k *= m;
        h = (h * m) ^ k;
    }
    const std::size_t tail = length % 8;
    if (tail != 0) {
        const unsigned char* rest = bytes + 8 * blocks;
        uint64_t t = 0;
        for (std::size_t i = tail; i-- > 0;)
            t = (t << 8) | rest[i];
        h = (h * m) ^ t;
    }
    h ^= h >> 45;
    h *= m;
    h ^= h >> r;
    return h;
}

} // namespace base
