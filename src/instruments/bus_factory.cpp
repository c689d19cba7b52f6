/*
 * Chooses and builds the instrument bus from an ini file: a LAN board, a GPIB driver board, or a
 * FailingBoard when the bus is switched off or the driver library doesn't load. Small readers
 * parse the settings, fall back to a default or skip an entry, and append a text to a problems
 * list instead of failing. createBoard() hands that list to the board it builds, while
 * busSettingsProblems() runs the same readers just to collect it.
 */
#include "instruments/bus_factory.h"

#include "instruments/driver_board.h"
#include "instruments/failing_board.h"
#include "instruments/lan_board.h"
#include "vn/ini.h"

#include <QDir>
#include <QFileInfo>

namespace vn::instruments {

namespace {

const QString kGpib = QStringLiteral("GPIB");
const QString kInstruments = QStringLiteral("INSTRUMENTS");

// Reads the INSTRUMENTS section; every line that cannot be used becomes a
// problem text and leaves its address unmapped.
std::map<int, LanResource> readResources(const vn::IniFile &ini, QStringList &problems)
{
    std::map<int, LanResource> out;
    for (const QString &key : ini.keys(kInstruments)) {
        bool ok = false;
        const int pad = key.trimmed().toInt(&ok);
        const QString value = ini.value(kInstruments, key).value_or(QString());
        // Tested before the range, since a failed toInt() gives 0 and would be reported as the
        // interface address.
        if (!ok) {
            problems << QStringLiteral("INSTRUMENTS: \"%1\" is not a primary address").arg(key);
            continue;
        }
        if (pad < 1 || pad > kMaxPrimaryAddress) {
            problems << QStringLiteral("INSTRUMENTS: address %1 is outside 1-%2 (0 is the interface)")
                            .arg(key.trimmed()).arg(kMaxPrimaryAddress);
            continue;
        }
        // Keys "5" and "05" are both address 5. Only lines that parsed are in the map, so after an
        // unusable first line a second one for the same address is still taken.
        if (out.count(pad)) {
            problems << QStringLiteral("INSTRUMENTS: address %1 is mapped twice; the first line is used").arg(pad);
            continue;
        }
        QString why;
        if (auto r = parseLanResource(value, &why))
            out[pad] = *r;
        else
            problems << QStringLiteral("INSTRUMENTS: address %1: %2").arg(pad).arg(why);
    }
    return out;
}

int readTimeout(const vn::IniFile &ini, QStringList &problems)
{
    const auto text = ini.value(kGpib, QStringLiteral("TIMEOUT"));
    // A missing or blank value gives the default silently; "0", "abc" or "600001" gives it with a
    // problem text.
    if (!text || text->trimmed().isEmpty())
        return kDefaultTimeoutMs;
    bool ok = false;
    const int ms = text->trimmed().toInt(&ok);
    if (!ok || ms <= 0 || ms > 600000) {
        problems << QStringLiteral("GPIB: TIMEOUT \"%1\" is not a number of milliseconds (1-600000); %2 is used")
                        .arg(*text).arg(kDefaultTimeoutMs);
        return kDefaultTimeoutMs;
    }
    return ms;
}

// Unknown is returned for a blank setting and for an unrecognised one, but only the second is
// reported.
DriverKind readKind(const vn::IniFile &ini, QStringList &problems)
{
    const QString k = ini.value(kGpib, QStringLiteral("LIBRARY_KIND")).value_or(QString()).trimmed().toUpper();
    if (k.isEmpty())
        return DriverKind::Unknown;
    if (k == QLatin1String("LINUX-GPIB") || k == QLatin1String("LINUX_GPIB"))
        return DriverKind::LinuxGpib;
    if (k == QLatin1String("NI") || k == QLatin1String("NI-488.2"))
        return DriverKind::Ni;
    problems << QStringLiteral("GPIB: LIBRARY_KIND \"%1\" is neither LINUX-GPIB nor NI").arg(k);
    return DriverKind::Unknown;
}

std::unique_ptr<Board> driverBoard(const vn::IniFile &ini, QStringList problems)
{
    const DriverKind kind = readKind(ini, problems);
    // With the settings file in /opt/app, "drivers/libgpib.so" becomes
    // /opt/app/drivers/libgpib.so, while "libgpib.so" is passed on unchanged.
    QString lib = ini.value(kGpib, QStringLiteral("LIBRARY")).value_or(QString()).trimmed();
    // A relative path is taken from the settings file's folder; a bare name
    // goes to the dynamic loader's own search.
    if (lib.contains(QLatin1Char('/')) && QFileInfo(lib).isRelative())
        lib = QFileInfo(ini.path()).absoluteDir().filePath(lib);
    auto board = std::make_unique<DriverBoard>(lib, kind);
    // The DriverBoard is dropped on this return, so its own problem texts are carried over to the
    // replacement.
    if (!board->loaded())
        return std::make_unique<FailingBoard>(QStringLiteral("no GPIB driver library"), problems + board->problems());
    board->addProblems(problems);   // the driver works; the settings still get shown
    return board;
}

// An unrecognised value is reported yet still returned, and createBoard() then acts as if BOARD
// were blank.
QString readChoice(const vn::IniFile &ini, QStringList &problems)
{
    const QString choice = ini.value(kGpib, QStringLiteral("BOARD")).value_or(QString()).trimmed().toUpper();
    if (!choice.isEmpty() && choice != QLatin1String("LAN") && choice != QLatin1String("DRIVER")
        && choice != QLatin1String("NONE"))
        problems << QStringLiteral("GPIB: BOARD \"%1\" is none of LAN, DRIVER, NONE").arg(choice);
    return choice;
}

} // namespace

// Runs all four readers whatever BOARD says, so it also reports INSTRUMENTS lines that
// createBoard() doesn't read under BOARD=DRIVER or BOARD=NONE. It builds no board.
QStringList busSettingsProblems(const vn::IniFile &ini)
{
    QStringList problems;
    readChoice(ini, problems);
    readTimeout(ini, problems);
    readKind(ini, problems);
    readResources(ini, problems);
    return problems;
}

std::unique_ptr<Board> createBoard(const vn::IniFile &ini)
{
    QStringList problems;
    const QString choice = readChoice(ini, problems);
    const int timeout = readTimeout(ini, problems);
    if (choice == QLatin1String("NONE"))
        return std::make_unique<FailingBoard>(QStringLiteral("no instrument bus (BOARD=NONE)"), problems);
    if (choice == QLatin1String("DRIVER"))
        return driverBoard(ini, problems);
    auto resources = readResources(ini, problems);
    // Looks at the keys, not the usable entries: a section whose lines were all rejected still
    // selects the LAN board, with an empty map and the problem texts, instead of falling through
    // to the driver.
    const bool lanConfigured = !ini.keys(kInstruments).isEmpty();
    if (choice == QLatin1String("LAN") || lanConfigured)
        return std::make_unique<LanBoard>(std::move(resources), timeout, problems);
    return driverBoard(ini, problems);
}

std::unique_ptr<Board> createBoardFromSettingsFile()
{
    vn::IniFile ini(vn::resolveSettingsFile(QStringLiteral("vantrel.ini")));
    ini.load();
    return createBoard(ini);
}

} // namespace vn::instruments
