#pragma once
// The shortened display of a file path in diagnostics: its last two components, or
// its last three when the second-to-last begins with a given name (such as a source
// folder), so "a/b/src/x.c" shows as "b/src/x.c" for the name "src".

namespace base {

// Returns a pointer into the path.
const char* shortenPath(const char* path, const char* name);

} // namespace base
