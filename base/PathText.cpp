/*
 * Walks back over the slashes of a path to choose where its displayed tail begins, returning a
 * pointer into the caller's string.
 */
#include "base/PathText.h"

#include <cstring>

namespace base {

namespace {

// The last '/' before position end, or null.
const char* lastSlashBefore(const char* path, const char* end)
{
    while (end > path) {
        --end;
        if (*end == '/')
            return end;
    }
    return nullptr;
}

} // namespace

const char* shortenPath(const char* path, const char* name)
{
    const char* last = std::strrchr(path, '/');
    if (last == nullptr)
        return path;
    const char* before = lastSlashBefore(path, last);
    if (before == nullptr)
        return path;
    const char* component = before + 1;
    // Compares only the first strlen(name) characters, so any second-to-last component that starts
    // with the name, such as "srcs", also adds a third component.
    if (std::strncmp(component, name, std::strlen(name)) != 0)
        return component;
    const char* further = lastSlashBefore(path, before);
    // With no third slash, as in "b/src/x.c", the whole path is shown.
    return further == nullptr ? path : further + 1;
}

} // namespace base
