#pragma once
// Texts of zones. The constraint text of a zone, with the model's clock names, goes
// into the text of symbolic states that the front end reads, so every character of it
// is fixed; a federation writes its zones' texts joined by " || ". The diagnostic
// printers write raw bounds, bound vectors, constraint lists and matrices to any output
// stream (a file is written through a stream over it).

#include "zones/RawBound.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace dbm {

class ClockAccessor;
class DbmRef;

// Appends the constraint text of a closed non-empty matrix: "true" when no constraint
// is chosen, otherwise "(" + the constraints joined by " && " + ")". Chosen are the
// constraints of the minimal graph less the lower bounds x >= 0, or with full every
// finite bound (a zone of dimension 1 then being the only one that writes "true"). A
// pair of opposite bounds that fixes a difference is written once, as an equality.
void appendZoneText(std::string& out, const RawBound* dbm, uint32_t dim, const ClockAccessor& clocks, bool full);

// "<=" or "<", then "INF", "-INF", "illegal" or the value.
std::ostream& printRawBound(std::ostream& out, RawBound bound);
// A plain bound: "INF", "-INF", "illegal" or the value.
std::ostream& printBound(std::ostream& out, int32_t bound);
// x<i>-x<j> and the bound, for instance x1-x2<=5.
std::ostream& printDbmConstraint(std::ostream& out, const DbmConstraint& constraint);
// (i)-(j) and the bound for each, separated by blanks.
std::ostream& printConstraintList(std::ostream& out, const DbmConstraint* constraints, std::size_t count);
// "[" + the texts separated by blanks + "]".
std::ostream& printRawBoundVector(std::ostream& out, const RawBound* bounds, std::size_t count);
std::ostream& printBoundVector(std::ostream& out, const int32_t* bounds, std::size_t count);
// Each row: the row prefix, every entry followed by a tab, then a backslash and a newline.
std::ostream& printRawMatrix(std::ostream& out, const RawBound* dbm, uint32_t dim);
// The matrix of a zone; nothing for the empty zone.
std::ostream& printDbm(std::ostream& out, const DbmRef& zone);
// "DBM diff dxd:", then the rows of a and of b, entries that differ marked with "*".
std::ostream& printDbmDiff(std::ostream& out, const RawBound* a, const RawBound* b, uint32_t dim);
// The matrix against its closure (with a warning when the closure is empty).
std::ostream& printDbmWithClosure(std::ostream& out, const RawBound* dbm, uint32_t dim);

// Process-wide settings of the diagnostic printers. The row prefix starts every matrix
// row (null sets the empty text); matrix notation selects the second notation of
// federations.
void setPrintPrefix(const char* prefix);
const std::string& printPrefix();
void setMatrixNotation(bool on);
bool matrixNotation();

} // namespace dbm
