#include "model/Declarations.h"

#include "model/Statement.h"

namespace Mavo {

function_rec_t::function_rec_t() = default;

// The body goes first, through its virtual destructor; then the locals, the sets and the
// symbol, in reverse order of the fields.
function_rec_t::~function_rec_t() = default;

} // namespace Mavo
