/*
 * Turns text into hexadecimal cipher text and back. The text functions choose the character
 * encoding and hand the bytes to the byte functions, which XOR each one with the high half of a
 * 16-bit state. Both directions start that state from the key and advance it with the enciphered
 * byte, so a byte can be read only after all those before it.
 */
#include "logic/cipher.h"

#include <QStringDecoder>

namespace sc {

namespace {
// The sum is widened to unsigned 32 bits because the largest product, (255 + 65535) * 52845, would
// overflow a signed int. With c = 1 and state = 0 the result 75564 is reduced to 10028.
inline std::uint16_t nextState(std::uint8_t c, std::uint16_t state)
{
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(c + state) * kCipherMultiplier + kCipherAddend)
                                      & 0xFFFFu);
}

int hexDigit(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}
} // namespace

QByteArray encipherBytes(const QByteArray &plain, std::uint16_t key)
{
    const int count = static_cast<std::uint8_t>(plain.size() & 0xFF);
    QByteArray out;
    out.reserve(count);
    std::uint16_t state = key;
    for (int i = 0; i < count; ++i) {
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(plain[i]) ^ (state >> 8));
        out.append(static_cast<char>(c));
        state = nextState(c, state);
    }
    return out;
}

QByteArray decipherBytes(const QString &cipher, std::uint16_t key)
{
    const int examined = static_cast<std::uint8_t>(cipher.size() & 0xFF);
    QByteArray out;
    out.reserve(examined / 2 + 1);
    std::uint16_t state = key;
    for (int i = 0; i < examined; i += 2) {
        const int hi = hexDigit(cipher[i]);
        int value = hi;
        if (i + 1 < examined) {
            // A pair cut short by the end of the examined digits is read as its
            // one digit; otherwise both digits must be hexadecimal.
            const int lo = hexDigit(cipher[i + 1]);
            value = (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
        }
        if (value < 0)
            break;
        const auto c = static_cast<std::uint8_t>(value);
        out.append(static_cast<char>(c ^ (state >> 8)));
        // Feeds back the byte as read from the cipher text, before the XOR, as encipherBytes does;
        // feeding the plain byte would put the two states out of step.
        state = nextState(c, state);
    }
    return out;
}

QString encryptWithKey(const QString &text, std::uint16_t key)
{
    bool latin1 = true;
    for (QChar ch : text)
        if (ch.unicode() > 0xFF) {
            latin1 = false;
            break;
        }
    const QByteArray bytes = encipherBytes(latin1 ? text.toLatin1() : text.toUtf8(), key);
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString decryptWithKey(const QString &cipher, std::uint16_t key)
{
    const QByteArray bytes = decipherBytes(cipher, key);
    // encryptWithKey uses UTF-8 only for texts holding a character beyond
    // Latin-1, so a UTF-8 reading is taken only when it yields one.
    bool high = false;
    for (char b : bytes)
        if (static_cast<unsigned char>(b) >= 0x80) {
            high = true;
            break;
        }
    if (high) {
        // Stateless makes a sequence cut off at the end count as an error instead of being held
        // for a further call.
        auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString utf8 = toUtf16(bytes);
        if (!toUtf16.hasError())
            for (QChar ch : utf8)
                if (ch.unicode() > 0xFF)
                    return utf8;
    }
    // Bytes C3 A9 are valid UTF-8 but yield only U+00E9, so they come back as two Latin-1
    // characters.
    return QString::fromLatin1(bytes);
}

} // namespace sc
