/*
 * Checks shortenPath, which returns a pointer into the given path. It starts at the directory
 * before a component beginning with name, or at the last directory when none matches, and never at
 * a leading slash.
 */
#include "base/PathText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathText, ShortenPath)
{
    struct Case {
        const char* path;
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"a/b/src/x.c", "src", "b/src/x.c"},
        {"a/b/src/x.c", "inc", "src/x.c"},
        {"x.c", "src", "x.c"},
        {"src/x.c", "src", "src/x.c"},
        {"b/src/x.c", "src", "b/src/x.c"},
        {"/b/src/x.c", "src", "b/src/x.c"},
        {"a/b/srcfiles/x.c", "src", "b/srcfiles/x.c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(base::shortenPath(c.path, c.name)), c.shown) << c.path << " " << c.name;
}

TEST(PathText, ResultPointsIntoThePath)
{
    const char* path = "a/b/c/d.h";
    const char* shown = base::shortenPath(path, "zzz");
    // path + 4 skips a/b/, leaving the last directory and the file.
    EXPECT_EQ(shown, path + 4);
}

} // namespace
