/*
 * Reads the installation's cipher key from the settings file, or draws a random one and tries to
 * save it. Each path returns a usable key; the flags and the problem text tell the caller where it
 * came from and whether it will outlast the process.
 */
#include "logic/cipher_key.h"

#include "vn/ini.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace sc {

std::optional<std::uint16_t> parseCipherKey(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Parsed in 64 bits so that 65536 is seen as out of range and refused instead of wrapping to
    // 0. "0x1F" gives 31.
    const qlonglong v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16)
                                                                                 : t.toLongLong(&ok, 10);
    if (!ok || v < 0 || v > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

CipherKeyResult loadCipherKey(const QString &iniPath)
{
    CipherKeyResult r;
    vn::IniFile ini(iniPath);
    // A file that exists but cannot be read must never be rewritten from
    // nothing: that would drop every other setting it holds.
    const bool readable = ini.load() || !QFileInfo::exists(iniPath);
    const auto section = QString::fromLatin1(kSecuritySection);
    const auto name = QString::fromLatin1(kCipherKeySetting);
    const std::optional<QString> stored = ini.value(section, name);
    if (stored) {
        if (auto key = parseCipherKey(*stored)) {
            r.key = *key;
            r.fromFile = true;
            return r;
        }
        // The upper bound is exclusive, so the draw covers 0 to 65535. Returning before setValue
        // leaves the rejected text in the file.
        r.key = static_cast<std::uint16_t>(QRandomGenerator::system()->bounded(0x10000));
        r.problem = QStringLiteral("%1 in section [%2] of %3 is not a whole number from 0 to 65535")
                        .arg(name, section, iniPath);
        return r;
    }
    r.key = static_cast<std::uint16_t>(QRandomGenerator::system()->bounded(0x10000));
    if (readable) {
        ini.setValue(section, name, QString::number(r.key));
        r.stored = ini.save();
    }
    // Covers both a failed save and a file that was never touched because it could not be read;
    // the latter may have no problem text of its own.
    if (!r.stored)
        r.problem = QStringLiteral("the new %1 could not be written to section [%2] of %3: %4")
                        .arg(name, section, iniPath,
                             ini.problem().isEmpty() ? QStringLiteral("the file cannot be read") : ini.problem());
    return r;
}

} // namespace sc
