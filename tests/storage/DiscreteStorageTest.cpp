/*
 * Exercises two integer-vector storages, one copying values into a hashed block and one packing
 * short vectors into the handle itself, through their encode, decode and compare calls for plain
 * ints, masked ints and location pointers. shapeOf reads a handle's bits back into a Shape, and
 * each case table states the Shape expected, so the tests pin the encoding chosen as well as the
 * round trip. Storages come from the factory by kind over a Fixture's allocator, and locations are
 * pointers into an unbacked address range, so only their offsets from the first location matter.
 */
#include "storage/CompressIntStorage.h"
#include "storage/CopyIntStorage.h"
#include "storage/StorageFactory.h"

#include "runtime/Location.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace storage;

namespace {

enum class Form { Empty, Uniform, Single, Immediate, Delta, Block };

// The layout of a handle, expected or read back; k and the flags carry meaning only for the forms
// that set them.
struct Shape {
    Form form;
    uint32_t k = 0;         // width code of an immediate or a block
    bool countWord = false; // a block's count in its own word
    bool deltas = false;    // a block of location deltas
};

// Reads the form of a compressed handle back from its bits.
Shape shapeOf(handle_t handle)
{
    // Zero is the handle of the empty vector.
    if (handle == 0)
        return {Form::Empty};
    const uint32_t low = static_cast<uint32_t>(handle);
    // The two low bits tag the form: 1 a uniform vector, 2 and 3 values packed in the handle, 0
    // the address of a block.
    switch (low & 3u) {
    case 1:
        return {Form::Uniform};
    case 2:
    case 3: {
        // k sits in bits 2 and 3, and the count field after it is 5 - k bits wide; for k = 1 the
        // count takes bits 4 to 7 and the values start at bit 8.
        const uint32_t k = (low >> 2) & 3u;
        const uint32_t n = (low >> 4) & ((1u << (5 - k)) - 1u);
        // A zero count marks one value held in the handle; for 334 the tag is 2, k is 3 and the
        // count bits are 0, leaving 5 from bit 6.
        if (n == 0)
            return {Form::Single, k};
        // Tag 3 packs deltas between locations, tag 2 plain values.
        return {(low & 3u) == 3 ? Form::Delta : Form::Immediate, k};
    }
    default: {
        // A block handle is the address of its header word: bits 0 to 2 hold the width code, bit 3
        // marks a count in its own word, bit 4 marks location deltas.
        const uint32_t header = *reinterpret_cast<const uint32_t*>(handle);
        return {Form::Block, header & 7u, (header & 8u) != 0, (header & 16u) != 0};
    }
    }
}

// Gives each test the allocator its storages are built over.
struct Fixture {
    base::ObjectRef<base::DataAllocator> allocator{new base::DataAllocator};
};

// Builds n values a, b, a, b, ... starting with a, so a pair at the extremes of a width exercises
// that width's limits.
std::vector<int32_t> alternating(std::size_t n, int32_t a, int32_t b)
{
    std::vector<int32_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = i % 2 == 0 ? a : b;
    return v;
}

struct IntCase {
    std::string name;
    std::vector<int32_t> values;
    Shape shape;
};

// Cases with the shape CompressIntStorage must choose. After tag, k and count, 23 + k bits remain
// for values, giving the count limits tested: 23 one-bit, 12 two-bit, 6 four-bit and 3 eight-bit
// fields. A single value keeps 26 signed bits, from -(1 << 25) to (1 << 25) - 1, and a count of
// 2048 or more moves into its own word.
std::vector<IntCase> intCases()
{
    std::vector<int32_t> zeroOrMinusOne24 = alternating(24, 0, -1);
    return {
        {"empty", {}, {Form::Empty}},
        {"zeros", {0, 0, 0}, {Form::Uniform}},
        {"minus one alone", {-1}, {Form::Uniform}},
        {"minus ones", {-1, -1, -1, -1, -1}, {Form::Uniform}},
        {"single five", {5}, {Form::Single, 3}},
        {"single largest", {(1 << 25) - 1}, {Form::Single, 3}},
        {"single smallest", {-(1 << 25)}, {Form::Single, 3}},
        {"single beyond largest", {1 << 25}, {Form::Block, 5}},
        {"single beyond smallest", {-(1 << 25) - 1}, {Form::Block, 5}},
        {"width 1 at its count limit", alternating(23, 0, -1), {Form::Immediate, 0}},
        {"width 1 beyond its count limit", zeroOrMinusOne24, {Form::Block, 1}},
        {"width 2", {1, -1, 0, 1}, {Form::Immediate, 1}},
        {"width 2 at its count limit", alternating(12, 1, -2), {Form::Immediate, 1}},
        {"width 2 beyond its count limit", alternating(13, 1, -2), {Form::Block, 1}},
        {"width 4 at its count limit", alternating(6, 7, -8), {Form::Immediate, 2}},
        {"width 4 beyond its count limit", alternating(7, 7, -8), {Form::Block, 2}},
        {"width 8 at its count limit", {127, -128, 3}, {Form::Immediate, 3}},
        {"width 8 beyond its count limit", {127, -128, 3, 4}, {Form::Block, 3}},
        {"width 16", {32767, -32768, 1}, {Form::Block, 4}},
        {"plain 32-bit values", {40000, 1}, {Form::Block, 5}},
        {"large single value", {40000}, {Form::Single, 3}},
        {"extreme values", {INT32_MAX, INT32_MIN, 0}, {Form::Block, 5}},
        {"count below its own word", alternating(2047, 300, -300), {Form::Block, 4, false}},
        {"count in its own word", alternating(2048, 300, -300), {Form::Block, 4, true}},
        {"narrow values in a long block", alternating(5000, 1, 0), {Form::Block, 1, true}},
    };
}

// For every case checks form and width, then that count, decodeInts and equalInts all agree with
// the original vector.
TEST(CompressIntStorage, ChoosesEachFormAndWidthAndDecodesItBack)
{
    Fixture f;
    CompressIntStorage storage(f.allocator.get(), 0);
    for (const IntCase& c : intCases()) {
        SCOPED_TRACE(c.name);
        // The hash 0x12345678 is given so its upper 16 bits can be found in a block header at the
        // end.
        const handle_t handle = storage.encodeInts(c.values.data(), c.values.size(), 0x12345678u);
        const Shape shape = shapeOf(handle);
        EXPECT_EQ(shape.form, c.shape.form);
        // Empty and uniform handles carry no width, so k is checked only for the other forms.
        if (shape.form == Form::Immediate || shape.form == Form::Block || shape.form == Form::Single) {
            EXPECT_EQ(shape.k, c.shape.k);
        }
        EXPECT_EQ(shape.countWord, c.shape.countWord);
        EXPECT_FALSE(shape.deltas);
        EXPECT_EQ(storage.count(handle), c.values.size());
        // One spare slot past the count; it is dropped before the comparison, so only the decoded
        // values are compared, and the return value must equal the count.
        std::vector<int32_t> decoded(c.values.size() + 1, 77);
        EXPECT_EQ(storage.decodeInts(decoded.data(), handle), c.values.size());
        decoded.pop_back();
        EXPECT_EQ(decoded, c.values);
        EXPECT_TRUE(storage.equalInts(c.values.data(), c.values.size(), handle));
        if (shape.form == Form::Block) {
            // The header's upper 16 bits hold the upper 16 bits of the hash passed to encodeInts.
            EXPECT_EQ(*reinterpret_cast<const uint32_t*>(handle) >> 16, 0x1234u);
        }
    }
}

// Pins the exact handles of the in-handle forms and that none of them stores a block.
TEST(CompressIntStorage, InHandleFormsHaveTheirExactBits)
{
    Fixture f;
    CompressIntStorage storage(f.allocator.get(), 0);
    const int32_t zeros[3] = {0, 0, 0};
    const int32_t minusOne[1] = {-1};
    const int32_t five[1] = {5};
    const int32_t mixed[4] = {1, -1, 0, 1};
    // Uniform zeros: the count 3 from bit 2 above tag 1.
    EXPECT_EQ(storage.encodeInts(zeros, 3, 0), handle_t((3 << 2) | 1));
    // A uniform -1 vector sets the top bit over the same count and tag layout.
    EXPECT_EQ(storage.encodeInts(minusOne, 1, 0), handle_t(0x80000000u | (1 << 2) | 1));
    // 334 = 2 | (3 << 2) | (5 << 6): tag 2, k = 3, zero count, value 5 from bit 6.
    EXPECT_EQ(storage.encodeInts(five, 1, 0), handle_t(334));
    // k = 1, n = 4, fields 01 11 00 01 from bit 8 upward.
    EXPECT_EQ(storage.encodeInts(mixed, 4, 0), handle_t(2 | (1 << 2) | (4 << 4) | (1 << 8) | (3 << 10) | (0 << 12) |
                                                        (1 << 14)));
    // storedCount stays 0 because every handle above holds its values itself.
    EXPECT_EQ(storage.storedCount(), 0u);
}

// CopyIntStorage writes a block whose header keeps the hash's upper half; below 0x8000 the lower
// half is the count and values start at the next word, from 0x8000 the lower half is just 0x8000
// and the next word holds the count.
TEST(CopyIntStorage, KeepsValuesAsTheyAreWithTheCountInItsOwnWordFrom0x8000)
{
    Fixture f;
    CopyIntStorage storage(f.allocator.get(), 0);
    for (std::size_t n : {std::size_t(1), std::size_t(3), std::size_t(0x7fff), std::size_t(0x8000)}) {
        SCOPED_TRACE(n);
        // Starting with INT32_MIN makes the first value word unlike any count, so header[1] shows
        // which layout was used.
        const std::vector<int32_t> values = alternating(n, INT32_MIN, 12);
        const handle_t handle = storage.encodeInts(values.data(), n, 0xabcd0000u | static_cast<uint32_t>(n));
        const uint32_t* header = reinterpret_cast<const uint32_t*>(handle);
        EXPECT_EQ(header[0] >> 16, 0xabcdu);
        if (n < 0x8000) {
            EXPECT_EQ(header[0] & 0xffffu, n);
            EXPECT_EQ(header[1], static_cast<uint32_t>(INT32_MIN));
        } else {
            EXPECT_EQ(header[0] & 0xffffu, 0x8000u);
            EXPECT_EQ(header[1], n);
        }
        std::vector<int32_t> decoded(n);
        EXPECT_EQ(storage.decodeInts(decoded.data(), handle), n);
        EXPECT_EQ(decoded, values);
    }
    // An empty vector encodes as handle 0, and handle 0 counts 0 values.
    EXPECT_EQ(storage.encodeInts(nullptr, 0, 5), 0u);
    EXPECT_EQ(storage.count(0), 0u);
}

// Equal contents give one handle and one stored block, even when every vector lands in
// the same bucket; a change of one value gives another handle.
TEST(DiscreteStorage, EqualContentsShareOneHandleAndOneValueChangesIt)
{
    // Kinds 0 and 1 select the copying and compressing storages, as the factory test below checks.
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(discreteStorageName(kind));
        Fixture f;
        base::ObjectRef<DiscreteStorage> storage(makeDiscreteStorage(f.allocator.get(), 0, kind));
        // storedCount is read through the CopyIntStorage type for either kind.
        auto* table = static_cast<CopyIntStorage*>(storage.get());
        for (const IntCase& c : intCases()) {
            // The empty vector is skipped since copy.back() needs an element.
            if (c.values.empty())
                continue;
            SCOPED_TRACE(c.name);
            std::vector<int32_t> copy = c.values;
            const handle_t first = storage->encodeInts(c.values.data(), c.values.size(), 42);
            const uint64_t stored = table->storedCount();
            EXPECT_EQ(storage->encodeInts(copy.data(), copy.size(), 42), first);
            // The second encode of equal contents must find the stored block and add none.
            EXPECT_EQ(table->storedCount(), stored);
            // Flipping the lowest bit of the last value changes exactly one value.
            copy.back() ^= 1;
            EXPECT_FALSE(storage->equalInts(copy.data(), copy.size(), first));
            const handle_t changed = storage->encodeInts(copy.data(), copy.size(), 42);
            EXPECT_NE(changed, first);
            EXPECT_TRUE(storage->equalInts(copy.data(), copy.size(), changed));
            // A prefix one value shorter must not compare equal to the full vector.
            EXPECT_FALSE(storage->equalInts(c.values.data(), c.values.size() - 1, first));
        }
    }
}

// Location arrays are laid out over an address range reserved without memory: the
// storages only measure distances from the first location and never read one.
class LocationRange {
public:
    // PROT_NONE with MAP_NORESERVE reserves addresses without memory, so any read through a
    // location would fault.
    explicit LocationRange(std::size_t count) : bytes(count * sizeof(Location))
    {
        memory = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    ~LocationRange() { munmap(memory, bytes); }
    // mmap reports failure as MAP_FAILED, not as a null pointer.
    bool usable() const { return memory != MAP_FAILED; }
    Location* first() const { return static_cast<Location*>(memory); }
    // Turns indices into Location pointers counted in whole Locations from first().
    std::vector<Location*> at(const std::vector<uint32_t>& indices) const
    {
        std::vector<Location*> out;
        for (uint32_t i : indices)
            out.push_back(first() + i);
        return out;
    }

private:
    std::size_t bytes;
    void* memory;
};

struct LocationCase {
    std::string name;
    std::vector<uint32_t> indices;
    Shape shape;
};

// n consecutive indices starting at from, whose deltas after the first are all 1.
std::vector<uint32_t> counting(std::size_t n, uint32_t from)
{
    std::vector<uint32_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = from + static_cast<uint32_t>(i);
    return v;
}

// Encodes each index list as locations relative to range.first(), checks the chosen form, and for
// both storages checks decoding, comparison and that changing the last index changes the handle.
TEST(CompressIntStorage, ChoosesAbsoluteOrDeltaLocationsAndDecodesThemBack)
{
    // The fields hold indices and deltas as unsigned here: 250 sits in an 8-bit field and 10 in a
    // 4-bit one.
    const std::vector<LocationCase> cases = {
        {"deltas of a run", {10, 11, 12}, {Form::Delta, 2}},
        {"single index", {5}, {Form::Single, 3}},
        {"single index at its limit", {(1u << 22) - 1}, {Form::Single, 3}},
        {"single index beyond its limit", {1u << 22}, {Form::Block, 5}},
        {"absolute one-bit indices", {1, 0, 1, 0}, {Form::Immediate, 0}},
        {"absolute at the width-8 count limit", {200, 3, 250}, {Form::Immediate, 3}},
        {"deltas of width 8", {3, 200}, {Form::Delta, 3}},
        {"long run as a delta block", counting(24, 0), {Form::Block, 0, false, true}},
        {"absolute block of width 16", {1000, 5, 1000, 5}, {Form::Block, 4}},
        {"absolute block of width 8", {200, 3, 250, 3}, {Form::Block, 3}},
        {"delta block with its count in its own word", counting(3000, 7), {Form::Block, 2, true, true}},
        {"plain block", {1u << 22, 3}, {Form::Block, 5}},
    };
    // Reaches past index 1 << 22, the largest any case uses.
    LocationRange range((1u << 22) + 8);
    ASSERT_TRUE(range.usable());
    Fixture f;
    CompressIntStorage storage(f.allocator.get(), 0);
    CopyIntStorage copies(f.allocator.get(), 0);
    for (const LocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Location*> locations = range.at(c.indices);
        // The hash 99 is shared by every case, so all blocks land in the same bucket.
        const handle_t handle = storage.encodeLocations(locations.data(), locations.size(), 99, range.first());
        const Shape shape = shapeOf(handle);
        EXPECT_EQ(shape.form, c.shape.form);
        EXPECT_EQ(shape.k, c.shape.k);
        EXPECT_EQ(shape.countWord, c.shape.countWord);
        EXPECT_EQ(shape.deltas, c.shape.deltas);
        // CopyIntStorage must decode and compare the same locations from a handle of its own.
        for (DiscreteStorage* s : {static_cast<DiscreteStorage*>(&storage), static_cast<DiscreteStorage*>(&copies)}) {
            const handle_t h = s == &storage ? handle
                                             : s->encodeLocations(locations.data(), locations.size(), 99,
                                                                  range.first());
            std::vector<Location*> decoded(locations.size());
            EXPECT_EQ(s->decodeLocations(decoded.data(), h, range.first()), locations.size());
            EXPECT_EQ(decoded, locations);
            EXPECT_TRUE(s->equalLocations(locations.data(), locations.size(), range.first(), h));
            std::vector<Location*> changed = locations;
            // XOR 1 moves the last location to a neighbouring index, such as 12 to 13 or 5 to 4.
            changed.back() = range.first() + (c.indices.back() ^ 1u);
            EXPECT_FALSE(s->equalLocations(changed.data(), changed.size(), range.first(), h));
            EXPECT_NE(s->encodeLocations(changed.data(), changed.size(), 99, range.first()), h);
        }
    }
    // Indices 10, 11, 12: deltas 10, 1, 1 in 4-bit fields from bit 7.
    const std::vector<Location*> run = range.at({10, 11, 12});
    EXPECT_EQ(storage.encodeLocations(run.data(), 3, 0, range.first()),
              handle_t(3 | (2 << 2) | (3 << 4) | (10 << 7) | (1 << 11) | (1 << 15)));
}

TEST(DiscreteStorage, TableGrowsByDoublingAndKeepsEveryVector)
{
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(discreteStorageName(kind));
        Fixture f;
        // Shift 8: the table doubles once it holds more than mask >> 8 vectors.
        base::ObjectRef<DiscreteStorage> storage(makeDiscreteStorage(f.allocator.get(), 8, kind));
        auto* table = static_cast<CopyIntStorage*>(storage.get());
        std::vector<handle_t> handles;
        for (int32_t i = 0; i < 2000; ++i) {
            // 100000 needs a 32-bit field, so each vector becomes a stored block in either kind
            // and storedCount counts all 2000.
            const int32_t values[3] = {i, 100000, -i};
            // The hash varies with i so the vectors spread over the buckets.
            handles.push_back(storage->encodeInts(values, 3, static_cast<uint32_t>(i) * 2654435761u));
        }
        EXPECT_EQ(table->storedCount(), 2000u);
        // With mask >> 8 as the limit, 2000 vectors need a limit of at least 2000: 0x7ffff >> 8 =
        // 2047 meets it, while 0x3ffff >> 8 = 1023 does not.
        EXPECT_GE(table->bucketMask(), 0x7ffffu);
        for (int32_t i = 0; i < 2000; ++i) {
            const int32_t values[3] = {i, 100000, -i};
            // After growth, re-encoding must find every vector at the handle it first got, adding
            // nothing.
            EXPECT_EQ(storage->encodeInts(values, 3, static_cast<uint32_t>(i) * 2654435761u), handles[i]);
        }
        EXPECT_EQ(table->storedCount(), 2000u);
        storage->clear();
        // clear drops every stored vector.
        EXPECT_EQ(table->storedCount(), 0u);
    }
}

TEST(DiscreteStorage, MaskedVectorsKeepOnlyTheSelectedValues)
{
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(discreteStorageName(kind));
        Fixture f;
        base::ObjectRef<DiscreteStorage> storage(makeDiscreteStorage(f.allocator.get(), 0, kind));
        std::vector<int32_t> values(40);
        for (int32_t i = 0; i < 40; ++i)
            values[i] = 1000 * i - 7;
        const uint32_t mask[2] = {0x80000005u, 0x81u}; // positions 0, 2, 31, 32, 39
        // Two mask words cover positions 0 to 63; 3 is the hash.
        const handle_t handle = storage->encodeMaskedInts(values.data(), mask, 2, 3);
        EXPECT_EQ(storage->count(handle), 5u);
        std::vector<int32_t> out(40, 55);
        // decodeMaskedInts writes zero to every unselected position, replacing the 55s, and
        // returns the number of selected values.
        EXPECT_EQ(storage->decodeMaskedInts(out.data(), 40, handle, mask), 5u);
        for (int32_t i = 0; i < 40; ++i) {
            const bool selected = i == 0 || i == 2 || i == 31 || i == 32 || i == 39;
            EXPECT_EQ(out[i], selected ? values[i] : 0) << i;
        }
        EXPECT_TRUE(storage->equalMaskedInts(values.data(), handle, mask, 2));
        values[1] = 12345; // not selected
        // Unselected values play no part in the comparison.
        EXPECT_TRUE(storage->equalMaskedInts(values.data(), handle, mask, 2));
        values[39] = 12345;
        EXPECT_FALSE(storage->equalMaskedInts(values.data(), handle, mask, 2));
    }
}

TEST(DiscreteStorage, LinkLocationRecordsFilesEveryChainedRecordUnderItsNumber)
{
    LocationRange range(16);
    ASSERT_TRUE(range.usable());
    for (int32_t kind : {0, 1}) {
        Fixture f;
        base::ObjectRef<DiscreteStorage> storage(makeDiscreteStorage(f.allocator.get(), 0, kind));
        // r8 chains to r9; r7 stands alone.
        LocationRecord r9{nullptr, 9};
        LocationRecord r8{&r9, 8};
        LocationRecord r7{nullptr, 7};
        // Indexed by location index before linking (chains at 1 and 3) and by record number after
        // it (8, 9, 7).
        LocationRecord* table[10] = {};
        table[1] = &r8;
        table[3] = &r7;
        const std::vector<Location*> locations = range.at({1, 3});
        // Linking walks the chain under each encoded location and files every record under its own
        // number.
        storage->linkLocationRecords(table, storage->encodeLocations(locations.data(), 2, 0, range.first()));
        EXPECT_EQ(table[8], &r8);
        EXPECT_EQ(table[9], &r9);
        EXPECT_EQ(table[7], &r7);
        // A slot no record names stays null.
        EXPECT_EQ(table[0], nullptr);
    }
}

TEST(StorageFactory, ChoosesDiscreteStorageByKind)
{
    Fixture f;
    // Kind 1 gives the compressing storage; 0, 2 and -1 all give the copying one.
    for (int32_t kind : {0, 1, 2, -1}) {
        base::ObjectRef<DiscreteStorage> storage(makeDiscreteStorage(f.allocator.get(), 0, kind));
        const bool compressing = dynamic_cast<CompressIntStorage*>(storage.get()) != nullptr;
        EXPECT_EQ(compressing, kind == 1);
        EXPECT_STREQ(discreteStorageName(kind), kind == 1 ? "Compress integers" : "Copy integers");
    }
}

} // namespace
