// The password cipher at byte level and as text, with its length rules.
#include "logic/cipher.h"
#include "logic/cipher_key.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include "vn/ini.h"

using namespace sc;

namespace {
// Checks the password cipher against a second, plainly written generator and against fixed
// results, then the reading of its 16-bit key from text and from an ini file. Text goes through
// encryptWithKey to hexadecimal digits and back through decryptWithKey, with kKey as the usual
// key. The later tests give loadCipherKey a file in a temporary directory and check both the
// result it returns and what the file holds afterwards.
constexpr std::uint16_t kKey = 0x3A7C;

// An independent statement of the generator, one byte at a time.
QString referenceEncipher(const QByteArray &plain, std::uint16_t key)
{
    QString out;
    unsigned state = key;
    // The length counts modulo 256, so 300 bytes give 44 enciphered bytes and exactly 256 give
    // none.
    for (int i = 0; i < (plain.size() % 256); ++i) {
        const unsigned c = (static_cast<unsigned char>(plain[i]) ^ (state >> 8)) & 0xFF;
        out += QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        // The next state depends on the cipher byte and not on the plain one, so deciphering can
        // follow the same states from its input. The largest product, (255 + 65535) * 52845, still
        // fits in 32 bits.
        state = ((c + state) * 52845u + 22719u) % 65536u;
    }
    return out;
}
} // namespace

TEST(Cipher, MatchesTheGeneratorDefinition)
{
    for (const QByteArray &plain : {QByteArray("a"), QByteArray("Password1"), QByteArray("ZZZZZZZZZZ"),
                                   QByteArray(127, 'q'), QByteArray("\x01\xff\x80", 3)}) {
        EXPECT_EQ(encryptWithKey(QString::fromLatin1(plain), kKey), referenceEncipher(plain, kKey)) << plain.constData();
    }
}

TEST(Cipher, FixedVectorsPinTheParameters)
{
    // Worked by hand: key 0, 'A' = 0x41 gives 0x41; the state becomes
    // (0x41 * 52845 + 22719) mod 65536 = 0xC26C, so the next 'A' gives 0x41 ^ 0xC2.
    EXPECT_EQ(encryptWithKey(QStringLiteral("AA"), 0), QStringLiteral("4183"));
    // The high byte of kKey is 0x3A, and 0x41 ^ 0x3A is 0x7B.
    EXPECT_EQ(encryptWithKey(QStringLiteral("A"), kKey), QStringLiteral("7B"));
    EXPECT_EQ(decryptWithKey(QStringLiteral("4183"), 0), QStringLiteral("AA"));
}

TEST(Cipher, RoundTripsEveryLengthBelow128AndIsDeterministic)
{
    QString text;
    for (int n = 0; n < 128; ++n) {
        const QString c = encryptWithKey(text, kKey);
        ASSERT_EQ(c.size(), 2 * n);
        EXPECT_EQ(c, encryptWithKey(text, kKey));
        EXPECT_EQ(decryptWithKey(c, kKey), text) << n;
        // Steps of 7 through the alphabet (a, h, o, ...) visit all 26 letters before repeating,
        // since 7 and 26 share no factor.
        text += QChar(u'a' + (n * 7) % 26);
    }
}

TEST(Cipher, DifferentKeysGiveDifferentCipherText)
{
    // Both keys have a high byte of zero, so the first cipher byte is the same, 0x73 for 's'; the
    // texts part from the second byte on.
    EXPECT_NE(encryptWithKey(QStringLiteral("secret"), 1), encryptWithKey(QStringLiteral("secret"), 2));
    EXPECT_NE(decryptWithKey(encryptWithKey(QStringLiteral("secret"), 1), 2), QStringLiteral("secret"));
}

TEST(Cipher, EmptyAndLengthModulo256)
{
    EXPECT_EQ(encryptWithKey(QString(), kKey), QString());
    EXPECT_EQ(decryptWithKey(QString(), kKey), QString());
    const QString t256(256, QLatin1Char('x'));
    EXPECT_EQ(encryptWithKey(t256, kKey), QString());
    // The different first letter shows which end survives: 257 characters leave one, the leading
    // y.
    const QString t257 = QStringLiteral("y") + t256;
    EXPECT_EQ(encryptWithKey(t257, kKey), encryptWithKey(QStringLiteral("y"), kKey));
    const QString t300 = QString(300, QLatin1Char('k'));
    EXPECT_EQ(encryptWithKey(t300, kKey), encryptWithKey(t300.left(44), kKey));
}

TEST(Cipher, UpperCaseOutLowerCaseAccepted)
{
    const QString c = encryptWithKey(QStringLiteral("Calibrate2026"), kKey);
    EXPECT_EQ(c, c.toUpper());
    EXPECT_EQ(decryptWithKey(c.toLower(), kKey), QStringLiteral("Calibrate2026"));
}

TEST(Cipher, DecipherStopsAtFirstNonHexPairAndKeepsWhatItRead)
{
    const QString c = encryptWithKey(QStringLiteral("abcdef"), kKey);
    // Six digits are three good pairs; ZZ stands where the fourth was, and the valid digits after
    // it are not read.
    EXPECT_EQ(decryptWithKey(c.left(6) + QStringLiteral("ZZ") + c.mid(8), kKey), QStringLiteral("abc"));
    EXPECT_EQ(decryptWithKey(QStringLiteral("G1") + c, kKey), QString());
    // An odd length: the last single digit is read on its own, never dropped
    // into a crash; the full pairs before it decipher as usual.
    const QString odd = decryptWithKey(c + QStringLiteral("7"), kKey);
    EXPECT_EQ(odd.left(6), QStringLiteral("abcdef"));
    EXPECT_EQ(odd.size(), 7);
}

TEST(Cipher, CharactersBeyondLatin1DoNotCollide)
{
    // Neither letter exists in Latin-1, so a plain conversion to it would lose the difference
    // between the two texts.
    const QString a = QStringLiteral("\u0436\u0436"), b = QStringLiteral("\u0431\u0431");
    EXPECT_NE(encryptWithKey(a, kKey), encryptWithKey(b, kKey));
    EXPECT_EQ(decryptWithKey(encryptWithKey(a, kKey), kKey), a);
    const QString latin = QStringLiteral("caf\u00e9");
    // Four characters give eight digits; UTF-8 would need two bytes for the last letter and give
    // ten.
    EXPECT_EQ(encryptWithKey(latin, kKey).size(), 8);   // one byte per Latin-1 character
    EXPECT_EQ(decryptWithKey(encryptWithKey(latin, kKey), kKey), latin);
}

TEST(CipherKey, ParsesOnlyWhole16BitNumbers)
{
    EXPECT_EQ(parseCipherKey(QStringLiteral("0")), std::optional<std::uint16_t>(0));
    EXPECT_EQ(parseCipherKey(QStringLiteral(" 65535 ")), std::optional<std::uint16_t>(65535));
    EXPECT_EQ(parseCipherKey(QStringLiteral("0x1F")), std::optional<std::uint16_t>(31));
    for (const char *bad : {"", "65536", "-1", "12ab", "1.5", "0x"})
        EXPECT_FALSE(parseCipherKey(QString::fromLatin1(bad))) << bad;
}

TEST(CipherKey, MissingKeyIsCreatedOnceAndThenAuthoritative)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vantrel.ini"));
    {
        // The end of this block destroys the QFile, which closes it and writes its buffer out
        // before loadCipherKey reads the path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[GENERAL]\nDBPATH=lab.fdb\n; keep me\n");
    }
    const CipherKeyResult first = loadCipherKey(path);
    EXPECT_TRUE(first.stored);
    EXPECT_FALSE(first.fromFile);
    EXPECT_TRUE(first.problem.isEmpty());
    const CipherKeyResult again = loadCipherKey(path);
    EXPECT_TRUE(again.fromFile);
    EXPECT_EQ(again.key, first.key);

    vn::IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.value(QStringLiteral("GENERAL"), QStringLiteral("DBPATH")), QStringLiteral("lab.fdb"));
    // Lower case names must reach the same entry, and a key edited in the file replaces the one
    // created before.
    ini.setValue(QStringLiteral("security"), QStringLiteral("key"), QStringLiteral("4660"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(loadCipherKey(path).key, 4660);
}

TEST(CipherKey, InvalidKeyIsReportedAndNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vantrel.ini"));
    vn::IniFile ini(path);
    ini.setValue(QStringLiteral("SECURITY"), QStringLiteral("KEY"), QStringLiteral("not-a-key"));
    ASSERT_TRUE(ini.save());
    const CipherKeyResult r = loadCipherKey(path);
    EXPECT_FALSE(r.fromFile);
    EXPECT_FALSE(r.stored);
    EXPECT_FALSE(r.problem.isEmpty());
    // A fresh IniFile reads from disk, so the check sees the file and not values held in ini.
    vn::IniFile back(path);
    ASSERT_TRUE(back.load());
    EXPECT_EQ(back.value(QStringLiteral("SECURITY"), QStringLiteral("KEY")), QStringLiteral("not-a-key"));
}
