/*
 * Checks what() of three model exceptions. NotSupportedException returns its text unchanged,
 * format markers included. NoParentException gives the same text as a default std::exception.
 * TypeException takes a boost::format whose arguments are already applied.
 */
#include "model/NoParentException.h"
#include "model/NotSupportedException.h"
#include "model/TypeException.h"

#include <gtest/gtest.h>

#include <boost/format.hpp>

namespace {

TEST(ModelExceptionsTest, NotSupportedKeepsItsTextVerbatim)
{
    try {
        throw Mavo::NotSupportedException("declVar is not supported %s %1%");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "declVar is not supported %s %1%");
    }
}

TEST(ModelExceptionsTest, NoParentIsAPlainStandardException)
{
    const Mavo::NoParentException e;
    EXPECT_STREQ(e.what(), std::exception().what());
}

TEST(ModelExceptionsTest, TypeExceptionTakesAFormattedMessage)
{
    const Mavo::TypeException e(boost::format("$Duplicate_definition_of %1%") % "x");
    EXPECT_STREQ(e.what(), "$Duplicate_definition_of x");
}

} // namespace
