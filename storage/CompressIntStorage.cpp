/*
 * Packs integer vectors and location arrays into the narrowest two's complement or unsigned fields
 * that hold them, on top of the interning table of the copying storage. Each encoder picks a form:
 * a uniform or single-value handle, an immediate handle when all fields fit in the 32-bit word, or
 * else a stored block handed to intern, so equal packings give equal handles. Every decoder and
 * comparer walks the values through forEachValue, which reads all forms, and FieldReader turns
 * fields back into values. Locations are indices from a first location, so encoding and decoding
 * need the same first.
 */
#include "storage/CompressIntStorage.h"

#include "runtime/Location.h"

#include <cstring>

namespace storage {

namespace {

constexpr uint32_t hashBits = 0xffff0000u;
constexpr uint32_t plainCode = 5;
constexpr uint32_t countWordFlag = 0x8u;
constexpr uint32_t deltaFlag = 0x10u;
constexpr uint32_t smallCountLimit = 2048;
constexpr uint32_t uniformForm = 1;
constexpr uint32_t immediateForm = 2;
constexpr uint32_t deltaForm = 3;
// Low bits 10 with k = 3 and count 0 make the single-value handle; as a whole word that tag is 14
// (binary 1110).
constexpr uint32_t singleForm = 14;
// Most fields of width 2^k that fit in an immediate handle, k = 0 to 3.
constexpr std::size_t immediateLimit[4] = {23, 12, 6, 3};

// Code 5 means plain 32-bit fields, so widths run 1, 2, 4, 8, 16 and 32; fieldMask avoids the
// undefined shift 1 << 32.
uint32_t widthOf(uint32_t k) { return k == plainCode ? 32u : 1u << k; }
uint32_t fieldMask(uint32_t w) { return w == 32 ? ~0u : (1u << w) - 1u; }

// Undoes the packing of one field: sign extension for integers, running sum for deltas.
struct FieldReader {
    uint32_t w;
    bool signedValues;
    bool deltas;
    uint32_t sum = 0;

    // Sign extension example: w = 4 and field 1110 give (14 ^ 8) - 8 = -2. Deltas wrap modulo
    // 2^32, so the running sum of wrapped differences gives back each index.
    uint32_t operator()(uint32_t field)
    {
        if (deltas) {
            sum += field;
            return sum;
        }
        if (signedValues && w < 32) {
            const uint32_t signBit = 1u << (w - 1);
            return (field ^ signBit) - signBit;
        }
        return field;
    }
};

// Calls f with every stored value in order until it answers false; answers whether
// every call answered true.
template <typename F>
bool forEachValue(handle_t handle, bool signedValues, F&& f)
{
    if (handle == 0)
        return true;
    const uint32_t low = static_cast<uint32_t>(handle);
    switch (low & 3u) {
    case uniformForm: {
        const uint32_t n = (low >> 2) & 0x1fffffffu;
        const uint32_t value = (low & 0x80000000u) ? ~0u : 0u;
        for (uint32_t i = 0; i < n; ++i)
            if (!f(value))
                return false;
        return true;
    }
    case immediateForm:
    case deltaForm: {
        const uint32_t k = (low >> 2) & 3u;
        // The count bits run from bit 4 up to bit 8 - k, just below the first field at 9 - k; for
        // k = 3 only two count bits remain, so at most 3 fields.
        const uint32_t n = (low >> 4) & ((1u << (5 - k)) - 1u);
        if (n == 0)
            return f(signedValues ? static_cast<uint32_t>(static_cast<int32_t>(low) >> 6) : low >> 6);
        const uint32_t w = 1u << k;
        FieldReader read{w, signedValues, (low & 3u) == deltaForm};
        for (uint32_t i = 0; i < n; ++i)
            if (!f(read((low >> (9 - k + i * w)) & fieldMask(w))))
                return false;
        return true;
    }
    default: {
        const uint32_t* header = reinterpret_cast<const uint32_t*>(handle);
        const uint32_t k = header[0] & 7u;
        const bool countWord = (header[0] & countWordFlag) != 0;
        const std::size_t n = countWord ? header[1] : (header[0] >> 5) & 0x7ffu;
        const uint32_t* data = header + (countWord ? 2 : 1);
        const uint32_t w = widthOf(k);
        FieldReader read{w, signedValues, (header[0] & deltaFlag) != 0};
        // Widths are powers of two up to 32, so no field straddles two data words.
        for (std::size_t i = 0; i < n; ++i) {
            const uint64_t bit = static_cast<uint64_t>(i) * w;
            const uint32_t word = data[bit >> 5];
            if (!f(read(w == 32 ? word : (word >> (bit & 31u)) & fieldMask(w))))
                return false;
        }
        return true;
    }
    }
}

} // namespace

CompressIntStorage::CompressIntStorage(base::DataAllocator* allocator, uint8_t shift)
    : CopyIntStorage(allocator, shift)
{
}

std::size_t CompressIntStorage::count(handle_t handle)
{
    if (handle == 0)
        return 0;
    const uint32_t low = static_cast<uint32_t>(handle);
    switch (low & 3u) {
    case uniformForm:
        return (low >> 2) & 0x1fffffffu;
    case immediateForm:
    case deltaForm: {
        const uint32_t k = (low >> 2) & 3u;
        const uint32_t n = (low >> 4) & ((1u << (5 - k)) - 1u);
        return n == 0 ? 1 : n;
    }
    default: {
        const uint32_t* header = headerOf(handle);
        return (header[0] & countWordFlag) ? header[1] : (header[0] >> 5) & 0x7ffu;
    }
    }
}

handle_t CompressIntStorage::packValues(const uint32_t* values, std::size_t n, uint32_t k, bool deltas,
                                        uint32_t hash)
{
    const uint32_t w = widthOf(k);
    const uint32_t fields = fieldMask(w);
    // Immediate only when every field fits beside the tag, k and count bits: k <= 3 and n within
    // immediateLimit[k]; otherwise a stored block.
    if (k <= 3 && n <= immediateLimit[k]) {
        uint32_t word = (deltas ? deltaForm : immediateForm) | (k << 2) | (static_cast<uint32_t>(n) << 4);
        for (std::size_t i = 0; i < n; ++i)
            word |= (values[i] & fields) << (9 - k + static_cast<uint32_t>(i) * w);
        return word;
    }
    const std::size_t words = static_cast<std::size_t>((static_cast<uint64_t>(n) * w + 31) >> 5);
    uint32_t* data = scratchWords(packScratch, words);
    std::memset(data, 0, words * sizeof(uint32_t));
    for (std::size_t i = 0; i < n; ++i) {
        const uint64_t bit = static_cast<uint64_t>(i) * w;
        data[bit >> 5] |= (values[i] & fields) << (bit & 31u);
    }
    // Counts of 2048 or more do not fit bits 5-15 and go to a separate count word; the hash's top
    // 16 bits enter the header so intern compares them along with the rest.
    const bool big = n >= smallCountLimit;
    const uint32_t header = (hash & hashBits) | k | (big ? countWordFlag : static_cast<uint32_t>(n) << 5) |
                            (deltas ? deltaFlag : 0u);
    return intern(hash, header, big, static_cast<uint32_t>(n), data, words);
}

handle_t CompressIntStorage::encodeInts(const int32_t* values, std::size_t n, uint32_t hash)
{
    if (n == 0)
        return 0;
    uint32_t any = 0;
    uint32_t all = ~0u;
    uint32_t magnitude = 0; // the bits a two's complement field must hold besides the sign
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t u = static_cast<uint32_t>(values[i]);
        any |= u;
        all &= u;
        // magnitude gathers u for non-negative values and ~u for negative ones: -1 adds nothing,
        // -2 adds 1, 5 adds 5.
        magnitude |= u ^ (0u - (u >> 31));
    }
    // A uniform handle keeps the count in bits 2-30, so only counts below 2^29 qualify.
    if (n < (std::size_t(1) << 29)) {
        if (any == 0)
            return (static_cast<handle_t>(n) << 2) | uniformForm;
        if (all == ~0u)
            return (static_cast<handle_t>(n) << 2) | uniformForm | 0x80000000u;
    }
    if (n == 1 && values[0] >= -(1 << 25) && values[0] < (1 << 25))
        return (static_cast<uint32_t>(values[0]) << 6) | singleForm;
    uint32_t k = 0;
    // k is the smallest code whose w-bit two's complement fields hold every value: for {3, -2}
    // magnitude is 3, and 3 >= 1, 3 >= 2 but 3 < 8, so k = 2 (4-bit fields).
    while (k < plainCode && magnitude >= (1u << (widthOf(k) - 1)))
        ++k;
    // Stored blocks of integers are at least two bits wide.
    if (!(k <= 3 && n <= immediateLimit[k]) && k == 0)
        k = 1;
    return packValues(reinterpret_cast<const uint32_t*>(values), n, k, false, hash);
}

handle_t CompressIntStorage::encodeLocations(Location* const* locations, std::size_t n, uint32_t hash,
                                             Location* first)
{
    if (n == 0)
        return 0;
    uint32_t* indices = scratchWords(indexScratch, n);
    uint32_t absolute = 0;
    uint32_t deltas = 0;
    uint32_t previous = 0;
    for (std::size_t i = 0; i < n; ++i) {
        indices[i] = static_cast<uint32_t>(locations[i] - first);
        absolute |= indices[i];
        deltas |= indices[i] - previous;
        previous = indices[i];
    }
    // Deltas win when the OR of the differences is below the OR of the indices: {40, 41, 42} gives
    // 43 absolute and 41 as deltas. A decreasing step wraps to a huge difference, so absolute
    // indices are kept; with one location both ORs are equal, so n == 1 never uses deltas.
    const bool useDeltas = deltas < absolute;
    if (!useDeltas && n == 1 && indices[0] < (1u << 22))
        return (indices[0] << 6) | singleForm;
    const uint32_t widest = useDeltas ? deltas : absolute;
    uint32_t k = 0;
    // The comparison is 64-bit so that 1 << 32 cannot overflow; the 41 above needs k = 3 (8-bit
    // fields).
    while (k < plainCode && static_cast<uint64_t>(widest) >= (uint64_t(1) << widthOf(k)))
        ++k;
    // Walking from the end lets each subtraction still see the original earlier index.
    if (useDeltas)
        for (std::size_t i = n; i-- > 1;)
            indices[i] -= indices[i - 1];
    return packValues(indices, n, k, useDeltas, hash);
}

std::size_t CompressIntStorage::decodeInts(int32_t* out, handle_t handle)
{
    std::size_t i = 0;
    // out must have room for count(handle) values.
    forEachValue(handle, true, [&](uint32_t v) {
        out[i++] = static_cast<int32_t>(v);
        return true;
    });
    return i;
}

std::size_t CompressIntStorage::decodeIndices(uint32_t* out, handle_t handle)
{
    std::size_t i = 0;
    forEachValue(handle, false, [&](uint32_t v) {
        out[i++] = v;
        return true;
    });
    return i;
}

std::size_t CompressIntStorage::decodeLocations(Location** out, handle_t handle, Location* first)
{
    std::size_t i = 0;
    forEachValue(handle, false, [&](uint32_t v) {
        out[i++] = first + v;
        return true;
    });
    return i;
}

bool CompressIntStorage::equalInts(const int32_t* values, std::size_t n, handle_t handle)
{
    // Counts are compared first, so the walk only has to stop at the first differing value.
    if (count(handle) != n)
        return false;
    std::size_t i = 0;
    return forEachValue(handle, true, [&](uint32_t v) { return static_cast<int32_t>(v) == values[i++]; });
}

bool CompressIntStorage::equalLocations(Location* const* locations, std::size_t n, Location* first,
                                        handle_t handle)
{
    if (count(handle) != n)
        return false;
    std::size_t i = 0;
    return forEachValue(handle, false,
                        [&](uint32_t v) { return static_cast<uint32_t>(locations[i++] - first) == v; });
}

} // namespace storage
