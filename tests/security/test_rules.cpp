// Rules of the feature tree paths, permit lists and the purge dates.
#include "logic/password_hash.h"
#include "logic/permission_rules.h"
#include "logic/purge_rules.h"

#include <gtest/gtest.h>

using namespace sc;

TEST(PermissionRules, ChildPathAndDescendants)
{
    // A child's path is the parent's path plus ';' and the parent's ID, so a child of top feature
    // 7 gets ';7'.
    EXPECT_EQ(childPath(QString(), 7), QStringLiteral(";7"));
    EXPECT_EQ(childPath(QStringLiteral(";1"), 5), QStringLiteral(";1;5"));
    // The path ';1;5' itself counts as below, since it is what direct children of feature 5 store.
    // Anything longer must go on with ';' after the prefix, which rules out ';1;55' and ';1;5x',
    // and the match must begin at the start, which rules out ';2;1;5'.
    struct Case { const char *hierarchy; bool below; } cases[] = {
        {";1;5", true}, {";1;5;9", true}, {";1;5;9;12", true}, {";1;55", false}, {";1;55;3", false},
        {";1", false}, {"", false}, {";1;5x", false}, {";2;1;5", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isDescendantPath(QString::fromLatin1(c.hierarchy), QStringLiteral(";1;5")), c.below) << c.hierarchy;
    // The same rule in SQL: the equality finds the children, and the closing ';' in the second
    // part keeps the branch of 55 out.
    EXPECT_EQ(descendantsCondition(QStringLiteral(";1;5")),
              QStringLiteral("(PARENT_HIERARCHY = ';1;5' OR PARENT_HIERARCHY STARTING WITH ';1;5;')"));
}

TEST(PermissionRules, AddKeepsOrderWithoutDuplicatesAndNullLevelIsNeverGranted)
{
    // The 1 is present already, 2 and 4 are appended, and the second 2 is dropped because the
    // first was just added.
    EXPECT_EQ(addLevels({3, 1}, {1, 2, 4, 2}), (QList<int>{3, 1, 2, 4}));
    EXPECT_EQ(addLevels({}, {}), QList<int>{});
    EXPECT_TRUE(levelGranted({1, 2}, 2));
    EXPECT_FALSE(levelGranted({1, 2}, 3));
    EXPECT_FALSE(levelGranted({}, 1));
    // A user without a level must not match a 0 in the list, which would happen if the missing
    // value were read as zero.
    EXPECT_FALSE(levelGranted({0, 1}, std::nullopt));
}

TEST(PurgeRules, ExpirySettingReading)
{
    // "-1" and empty text switch purging off, whereas "0" is a real period of zero months. Other
    // negatives, fractions, words and numbers too large for an int are invalid, so that a damaged
    // setting is not taken for a period.
    struct Case { const char *stored; ExpirySetting::Kind kind; int months; } cases[] = {
        {"-1", ExpirySetting::NoPurge, 0}, {"", ExpirySetting::NoPurge, 0}, {" 3 ", ExpirySetting::Purge, 3},
        {"0", ExpirySetting::Purge, 0},     {"2.5", ExpirySetting::Invalid, 0}, {"three", ExpirySetting::Invalid, 0},
        {"-5", ExpirySetting::Invalid, 0},  {"99999999999", ExpirySetting::Invalid, 0},
    };
    for (const Case &c : cases) {
        const ExpirySetting s = parseExpiryMonths(QString::fromLatin1(c.stored));
        EXPECT_EQ(s.kind, c.kind) << c.stored;
        if (c.kind == ExpirySetting::Purge) {
            EXPECT_EQ(s.months, c.months) << c.stored;
        }
    }
}

TEST(PurgeRules, CalendarMonthCutoff)
{
    struct Case { QDate today; int months; QDate cutoff; } cases[] = {
        {{2026, 3, 31}, 1, {2026, 2, 28}},   // day beyond the month: its last day
        {{2024, 3, 31}, 1, {2024, 2, 29}},   // leap year
        {{2026, 1, 15}, 3, {2025, 10, 15}},  // across the year
        {{2026, 5, 31}, 12, {2025, 5, 31}},
        {{2026, 12, 16}, 0, {2026, 12, 16}}, // 0: everything before today
    };
    for (const Case &c : cases)
        EXPECT_EQ(expiryCutoff(c.today, c.months), c.cutoff) << c.today.toString().toStdString() << " " << c.months;
    // Going back this many months leaves the range of valid dates, and the result has to say so
    // instead of wrapping to some usable date.
    EXPECT_FALSE(expiryCutoff({2026, 1, 1}, 2000000000).isValid());
    // The comparison is strict, so records of the cutoff day itself are kept.
    EXPECT_EQ(expiryCondition({2026, 2, 28}), QStringLiteral("DATE_TIME_CREATED < '2026-02-28'"));
}

TEST(PurgeRules, DateRangeCoversWholeDaysAndTextsReadYearFirst)
{
    // The end is the start of the following day and is excluded. A record of 23:59 on the last day
    // is thus included, which a comparison with '2026-12-16' as upper limit would miss.
    EXPECT_EQ(dateRangeCondition({2026, 12, 16}, {2026, 12, 16}),
              QStringLiteral("DATE_TIME_CREATED >= '2026-12-16' AND DATE_TIME_CREATED < '2026-12-17'"));
    EXPECT_EQ(dateRangeCondition({2026, 12, 30}, {2026, 12, 31}),
              QStringLiteral("DATE_TIME_CREATED >= '2026-12-30' AND DATE_TIME_CREATED < '2027-01-01'"));
    EXPECT_EQ(purgeDateText({2026, 3, 5}), QStringLiteral("2026.03.05"));
}

TEST(PurgeRules, FirstRecordCount)
{
    EXPECT_EQ(parseFirstRecordCount(QStringLiteral("5")), std::optional<qint64>(5));
    // Zero in any spelling, signs, exponents and values beyond 64 bits are refused.
    for (const char *bad : {"", "0", "000", "-3", "1e3", "99999999999999999999"})
        EXPECT_FALSE(parseFirstRecordCount(QString::fromLatin1(bad))) << bad;
    // Five IDs counted from 100 are 100 to 104, so 105 is the excluded limit.
    EXPECT_EQ(firstRecordsCondition(100, 5), QStringLiteral("ID < 105"));
}

TEST(PasswordHash, SaltedArgon2idThatOnlyItsPasswordMatches)
{
    const QString a = hashPassword(QStringLiteral("Secret11")), b = hashPassword(QStringLiteral("Secret11"));
    ASSERT_TRUE(a.startsWith(QStringLiteral("$argon2id$"))) << a.toStdString();
    EXPECT_NE(a, b);   // a new salt every time
    EXPECT_TRUE(isPasswordHash(a));
    EXPECT_TRUE(verifyPasswordHash(a, QStringLiteral("Secret11")));
    EXPECT_TRUE(verifyPasswordHash(b, QStringLiteral("Secret11")));
    EXPECT_FALSE(hashNeedsRehash(a));
    // Characters beyond Latin-1 are hashed as UTF-8, not collapsed.
    const QString greek = hashPassword(QStringLiteral("Pass\u03A9\u03A9"));
    EXPECT_TRUE(verifyPasswordHash(greek, QStringLiteral("Pass\u03A9\u03A9")));
    // A conversion to Latin-1 would replace both Greek letters with question marks, and this
    // password would then match.
    EXPECT_FALSE(verifyPasswordHash(greek, QStringLiteral("Pass??")));

    // Wrong passwords and stored values that are no hash of ours (an older
    // enciphered value, damaged or hostile text) never match, and never crash.
    const QString stored[] = {a, QStringLiteral("4183"), QString(), QStringLiteral("$argon2id$"),
                              a.left(a.size() - 5), a + QStringLiteral("xx"), QStringLiteral("$argon2id$") + QString(500, 'A'),
                              QStringLiteral("$2y$10$abcdefghijklmnopqrstuv")};
    for (const QString &s : stored) {
        SCOPED_TRACE(s.left(40).toStdString());
        // The first entry is an intact hash, but of another password; the others fail because of
        // their form.
        EXPECT_FALSE(verifyPasswordHash(s, QStringLiteral("Secret12")));
        EXPECT_FALSE(verifyPasswordHash(s, QString()));
    }
    for (const QString &s : {QStringLiteral("4183"), QString(), QStringLiteral("$2y$10$abc")})
        EXPECT_FALSE(isPasswordHash(s));
    // A value that is no hash at all also counts as due for hashing.
    EXPECT_TRUE(hashNeedsRehash(QStringLiteral("4183")));
}

TEST(PasswordPolicy, SettingsLengthAndLockoutWords)
{
    struct Number { const char *stored; int expected; } numbers[] = {
        {"", 8}, {"12", 12}, {" 10 ", 10}, {"0", 8}, {"-3", 8}, {"8.5", 8}, {"ten", 8}, {"99999999999", 8},
    };
    // The last argument is the smallest accepted number. Values below it give the default and are
    // not raised to the minimum: "0" yields 8, not 1.
    for (const Number &n : numbers)
        EXPECT_EQ(policyNumber(QString::fromLatin1(n.stored), kDefaultMinPasswordLength, 1), n.expected) << n.stored;
    // Eight characters pass and seven fail, so the limit is inclusive.
    EXPECT_EQ(passwordPolicyProblem(QStringLiteral("Abc12345"), 8), QString());
    EXPECT_EQ(passwordPolicyProblem(QStringLiteral("Abc1234"), 8),
              QStringLiteral("Password must be at least 8 characters long!"));
    // Minutes are used when the seconds divide evenly by 60, as in 900 / 60 = 15; 90 stays in
    // seconds. A count of one takes the singular.
    struct Words { int seconds; const char *text; } words[] = {
        {900, "15 minutes"}, {60, "1 minute"}, {90, "90 seconds"}, {1, "1 second"}, {5, "5 seconds"},
    };
    for (const Words &w : words)
        EXPECT_EQ(lockoutDurationText(w.seconds), QLatin1String(w.text)) << w.seconds;
}
