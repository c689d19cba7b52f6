#pragma once
// The cipher key of the installation: KEY in section SECURITY of the settings
// file. The settings file is the one authority for it; there is no key built
// into the program. When the file has no valid key, a random one is made and
// written there at once, so every later load (and every other program that
// reads the same file) uses the same key for the passwords stored with it.
#include <QString>
#include <cstdint>
#include <optional>

namespace sc {

inline constexpr const char *kSecuritySection = "SECURITY";
inline constexpr const char *kCipherKeySetting = "KEY";

// A key written as a whole number 0..65535 (decimal, or hexadecimal with 0x).
std::optional<std::uint16_t> parseCipherKey(const QString &text);

struct CipherKeyResult {
    std::uint16_t key = 0;
    bool fromFile = false;   // the file held a valid key
    bool stored = false;     // a new key was written to the file
    QString problem;         // why the file could not be used (never holds the key)
};

// Reads the key from the settings file at iniPath; makes and stores a new one
// when the setting is missing. A setting that is present but not a valid key
// is not overwritten (that would orphan the passwords stored with it): a
// random key is used for this process only and problem says why.
CipherKeyResult loadCipherKey(const QString &iniPath);

} // namespace sc
