#pragma once
// The password cipher: a byte-wise stream cipher whose keystream comes from a
// 16-bit linear congruential generator fed back with every enciphered byte.
// Cipher text is two upper-case hexadecimal digits per enciphered byte.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace sc {

// Fixed parameters of the generator. Every installation uses the same two, so
// existing USER_PASSWORD values stay readable; only the key is per installation.
inline constexpr std::uint16_t kCipherMultiplier = 52845;
inline constexpr std::uint16_t kCipherAddend = 22719;

// Byte-level operations. The number of bytes processed is the length modulo
// 256 (the count is held in 8 bits); deciphering examines length modulo 256
// hex digits, two at a time, and stops quietly at the first pair that is not
// hexadecimal. The result holds exactly the bytes deciphered.
QByteArray encipherBytes(const QByteArray &plain, std::uint16_t key);
QByteArray decipherBytes(const QString &cipher, std::uint16_t key);

// Text forms used by the module. A text made only of Latin-1 characters is
// enciphered byte for byte in Latin-1 (one byte per character, as texts from
// 8-bit installations were); a text with any other character is enciphered as
// UTF-8, so distinct passwords never collapse into the same cipher text.
QString encryptWithKey(const QString &text, std::uint16_t key);
QString decryptWithKey(const QString &cipher, std::uint16_t key);

} // namespace sc
