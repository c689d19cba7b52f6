/*
 * Checks that vn::sqlQuote doubles inner single quotes and adds an outer pair: two quotes become
 * four, then six with the pair.
 */
#include "vn/sql.h"
#include <gtest/gtest.h>

TEST(SqlQuote, DoublesInnerQuotesAndKeepsEverythingElse)
{
    struct Case { const char *in; const char *out; } cases[] = {
        {"", "''"},
        {"abc", "'abc'"},
        {"O'Brien", "'O''Brien'"},
        {"'; DROP TABLE USERS; --", "'''; DROP TABLE USERS; --'"},
        {"''", "''''''"},
        {"a /* b */ c", "'a /* b */ c'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vn::sqlQuote(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}
