/*
 * Turns difference-bound matrices into text. appendZoneText marks the entries to write in a bit
 * matrix, then walks it row by row and passes each marked entry to appendConstraint, folding an
 * opposite pair that closes a zero-weight cycle into one equality. The stream printers write
 * bounds, vectors, constraint lists and matrices, and the raw ones share printRawBound for each
 * entry. The row prefix and the matrix-notation flag are process-wide state: the prefix is read by
 * printRawMatrix, and the flag is only stored and returned here.
 */
#include "zones/ZoneText.h"

#include "base/IntArrays.h"
#include "zones/ClockAccessor.h"
#include "zones/Dbm.h"
#include "zones/DbmRef.h"
#include "zones/MinimalGraph.h"
#include "zones/ScratchWords.h"

#include <charconv>
#include <ostream>
#include <vector>

namespace dbm {

namespace {

void appendNumber(std::string& out, int64_t value)
{
    // 32 characters hold any int64_t in decimal, so to_chars cannot run out of room and result.ptr
    // always ends the written digits.
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

const char* comparison(RawBound bound)
{
    return isStrictBound(bound) ? "<" : "<=";
}

bool isBitSet(const uint32_t* bits, std::size_t p)
{
    // Bit p is bit p % 32 of word p / 32; for instance p = 37 is bit 5 of word 1.
    return ((bits[p >> 5] >> (p & 31)) & 1) != 0;
}

void setBit(uint32_t* bits, std::size_t p)
{
    bits[p >> 5] |= 1u << (p & 31);
}

void clearBit(uint32_t* bits, std::size_t p)
{
    bits[p >> 5] &= ~(1u << (p & 31));
}

// One constraint [i][j] with raw bound r; equality when the opposite bound closes a
// zero-weight cycle with it.
void appendConstraint(std::string& out, uint32_t i, uint32_t j, RawBound r, bool equality,
                      const ClockAccessor& clocks)
{
    const int64_t c = rawValue(r);
    // Row 0 holds bounds of 0 - x_j, so the value is negated and written before the clock; for
    // instance raw value -3, non-strict, gives "3<=" followed by the clock name.
    if (i == 0) {
        if (equality) {
            out += clocks.getClockName(j);
            out += "==";
            appendNumber(out, -c);
        } else {
            appendNumber(out, -c);
            out += comparison(r);
            out += clocks.getClockName(j);
        }
        return;
    }
    out += clocks.getClockName(i);
    if (equality) {
        if (j == 0) {
            out += "==";
            appendNumber(out, c);
        } else if (r == rawLessEqualZero) {
            out += "==";
            out += clocks.getClockName(j);
        } else {
            out += '-';
            out += clocks.getClockName(j);
            out += "==";
            appendNumber(out, c);
        }
    } else if (j == 0) {
        out += comparison(r);
        appendNumber(out, c);
    } else if (c == 0) {
        out += comparison(r);
        out += clocks.getClockName(j);
    } else {
        out += '-';
        out += clocks.getClockName(j);
        out += comparison(r);
        appendNumber(out, c);
    }
}

std::string& prefixText()
{
    // Never destroyed: diagnostics written during static destruction still find it.
    static std::string* const text = new std::string;
    return *text;
}

// constinit fixes the initial value at compile time, so the flag reads false even before dynamic
// initialisation.
constinit bool useMatrixNotation = false;

} // namespace

void appendZoneText(std::string& out, const RawBound* dbm, uint32_t dim, const ClockAccessor& clocks, bool full)
{
    const std::size_t words = bitMatrixWords(dim);
    EntryBits bits(words);
    uint32_t* chosen = bits.get();
    // The chosen entries are marked in this cleared bit matrix of dim * dim bits, one bit for each
    // entry.
    clearWords(chosen, words);

    std::size_t count;
    if (full) {
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j)
                if (i != j && isFiniteBound(dbm[i * dim + j]))
                    setBit(chosen, static_cast<std::size_t>(i) * dim + j);
        // count covers every off-diagonal entry whether or not it is finite, so only dim 1 reaches
        // "true" here; count only decides between "true" and the list.
        count = static_cast<std::size_t>(dim) * (dim - 1);
    } else {
        count = analyzeMinimalGraph(dbm, dim, chosen);
        count = dropImpliedLowerBounds(dbm, dim, chosen, static_cast<uint32_t>(count));
    }
    if (count == 0) {
        out += "true";
        return;
    }

    out += '(';
    bool first = true;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            const std::size_t p = static_cast<std::size_t>(i) * dim + j;
            if (!isBitSet(chosen, p))
                continue;
            const RawBound r = dbm[p];
            const RawBound opposite = dbm[static_cast<std::size_t>(j) * dim + i];
            // For instance x-y<=3 with y-x<=-3 sums to a non-strict zero. Clearing bit [j][i]
            // keeps the pair from being written a second time: an opposite entry later in the scan
            // is skipped, and one earlier in the scan would already have cleared this entry.
            const bool equality =
                isFiniteBound(opposite) && addFiniteBounds(r, opposite) == rawLessEqualZero;
            if (equality)
                clearBit(chosen, static_cast<std::size_t>(j) * dim + i);
            if (!first)
                out += " && ";
            first = false;
            appendConstraint(out, i, j, r, equality, clocks);
        }
    }
    out += ')';
}

std::ostream& printRawBound(std::ostream& out, RawBound bound)
{
    out << comparison(bound);
    // The INF and illegal tests look at the raw bound, while the -INF test looks at the decoded
    // value.
    if (bound > 0x7ffffffd)
        out << "INF";
    else if (rawValue(bound) == -1073741823)
        out << "-INF";
    else if (bound < -2147483646)
        out << "illegal";
    else
        out << rawValue(bound);
    return out;
}

std::ostream& printBound(std::ostream& out, int32_t bound)
{
    // Out-of-range values are tested first, so only values inside the range reach the INF and -INF
    // tests.
    if (bound < -1073741823 || bound > 1073741823)
        out << "illegal";
    else if (bound == 1073741823)
        out << "INF";
    else if (bound == -1073741823)
        out << "-INF";
    else
        out << bound;
    return out;
}

std::ostream& printDbmConstraint(std::ostream& out, const DbmConstraint& constraint)
{
    out << 'x' << constraint.i << "-x" << constraint.j;
    return printRawBound(out, constraint.bound);
}

std::ostream& printConstraintList(std::ostream& out, const DbmConstraint* constraints, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        if (k != 0)
            out << ' ';
        // Unlike printDbmConstraint, entries carry bare indices in parentheses with no clock
        // letter.
        out << '(' << constraints[k].i << ")-(" << constraints[k].j << ')';
        printRawBound(out, constraints[k].bound);
    }
    return out;
}

std::ostream& printRawBoundVector(std::ostream& out, const RawBound* bounds, std::size_t count)
{
    out << '[';
    for (std::size_t k = 0; k < count; ++k) {
        if (k != 0)
            out << ' ';
        printRawBound(out, bounds[k]);
    }
    return out << ']';
}

std::ostream& printBoundVector(std::ostream& out, const int32_t* bounds, std::size_t count)
{
    out << '[';
    for (std::size_t k = 0; k < count; ++k) {
        if (k != 0)
            out << ' ';
        printBound(out, bounds[k]);
    }
    return out << ']';
}

std::ostream& printRawMatrix(std::ostream& out, const RawBound* dbm, uint32_t dim)
{
    // A null matrix writes nothing, not even the row prefix.
    if (dbm == nullptr)
        return out;
    for (uint32_t i = 0; i < dim; ++i) {
        out << printPrefix();
        for (uint32_t j = 0; j < dim; ++j) {
            printRawBound(out, dbm[i * dim + j]);
            out << '\t';
        }
        out << "\\\n";
    }
    return out;
}

std::ostream& printDbm(std::ostream& out, const DbmRef& zone)
{
    // The empty zone writes nothing at all.
    if (!zone.isEmpty())
        printRawMatrix(out, zone.matrix(), zone.dimension());
    return out;
}

std::ostream& printDbmDiff(std::ostream& out, const RawBound* a, const RawBound* b, uint32_t dim)
{
    out << "DBM diff " << dim << 'x' << dim << ":\n";
    // With dim 0 only a blank line follows the header.
    if (dim == 0)
        return out << '\n';
    auto printRows = [&](const RawBound* shown, const RawBound* other) {
        for (uint32_t i = 0; i < dim; ++i) {
            for (uint32_t j = 0; j < dim; ++j) {
                if (j != 0)
                    out << '\t';
                const std::size_t p = static_cast<std::size_t>(i) * dim + j;
                printRawBound(out, shown[p]);
                // Each block compares against the other matrix, so stars appear at the same
                // positions in both blocks.
                if (shown[p] != other[p])
                    out << '*';
            }
            out << '\n';
        }
    };
    printRows(a, b);
    out << '\n';
    printRows(b, a);
    return out;
}

std::ostream& printDbmWithClosure(std::ostream& out, const RawBound* dbm, uint32_t dim)
{
    const std::size_t n = static_cast<std::size_t>(dim) * dim;
    // The closure is built on a copy so the caller's matrix is left as it was; the diff then stars
    // every entry the closure changed.
    std::vector<RawBound> closed(n);
    base::copyInts(closed.data(), dbm, n);
    closeDbm(closed.data(), dim);
    if (isEmptyDbm(closed.data(), dim))
        out << "Warning: empty DBM! ";
    return printDbmDiff(out, dbm, closed.data(), dim);
}

void setPrintPrefix(const char* prefix)
{
    // Assigning to the std::string copies the characters, so the caller's buffer need not outlive
    // the call.
    prefixText() = prefix != nullptr ? prefix : "";
}

const std::string& printPrefix()
{
    return prefixText();
}

void setMatrixNotation(bool on)
{
    useMatrixNotation = on;
}

bool matrixNotation()
{
    return useMatrixNotation;
}

} // namespace dbm
