#pragma once
// Builds the board that the settings file asks for.
//
// [GPIB]
//   BOARD=LAN | DRIVER | NONE    which back end (default: LAN when the
//                                INSTRUMENTS section maps an address, else DRIVER)
//   LIBRARY=/path/lib.so         driver library to load instead of the
//                                standard names (linux-gpib, then NI-488.2);
//                                a relative path is from the settings file's folder
//   LIBRARY_KIND=LINUX-GPIB | NI how that library numbers its end modes
//                                (default: recognised from the library)
//   TIMEOUT=3000                 milliseconds per LAN connect/write/read
// [INSTRUMENTS]
//   5=TCPIP::127.0.0.1::5025::SOCKET
#include <QString>
#include <memory>
#include "instruments/board.h"

namespace vn { class IniFile; }

namespace vn::instruments {

constexpr int kDefaultTimeoutMs = 3000;

std::unique_ptr<Board> createBoard(const vn::IniFile &settings);
// What is wrong with the GPIB and INSTRUMENTS sections, without loading a
// driver or opening a connection; empty when both read cleanly.
QStringList busSettingsProblems(const vn::IniFile &settings);
// Reads the settings file (vn::resolveSettingsFile("vantrel.ini")) and
// builds its board; a missing file gives the driver-library board.
std::unique_ptr<Board> createBoardFromSettingsFile();

} // namespace vn::instruments
