#pragma once
// The calibration module's own bus routines and its bus accessor. Every
// caller in the module (script library, executor, console, selection
// dialog) reaches the instruments through gpibBus(), on board 0.
#include <QColor>
#include <QString>
#include <memory>
#include <vector>
#include "instruments/board.h"

namespace vn::process {

namespace bus = vn::instruments;

// One entry of the instrument list: "<pad> - <identity>" and the pad.
struct InstrumentEntry {
    QString text;
    int address = -1;
};
using InstrumentList = std::vector<InstrumentEntry>;

constexpr int kGpibBoard = 0;
constexpr long kReadBufferSize = 100;  // bytes per Receive

// The module-wide board. Built on first use from the settings file; when it
// reports configuration problems they are shown once as a plain warning.
bus::Board &gpibBus();
// Replaces the board (tests, tools); nullptr rebuilds it from the settings
// file on next use.
void setGpibBus(std::unique_ptr<bus::Board> board);

// Instruments on the bus: in simulation mode the three simulated entries and
// no bus call; otherwise interface clear, find listeners, and one identity
// query per listener after the interface's own address.
InstrumentList ListInstruments();

// The report text for a failed call (four lines joined by LF CR).
QString formatGpibReport(const QString &message, const bus::BusResult &status);

// Shows the report of a failed bus call as a plain error message (during a
// run the status header turns red "ERROR" meanwhile and green "RUN" after),
// takes the instrument offline, and returns the report text.
QString ReportGpibError(const QString &message, int address, const bus::BusResult &status);

// Delphi-style colour value (0x00BBGGRR) as a QColor.
QColor colourFromTColor(int value);

} // namespace vn::process
