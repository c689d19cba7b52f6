/*
 * Keeps the bus board in one static slot and builds the instrument list and the failure reports on
 * top of it. gpibBus() fills the slot on first use and hands out a reference; setGpibBus() swaps
 * its content. ListInstruments() finds the listeners and asks for their identity, and passes a
 * failed call to ReportGpibError(), which formats the status, shows it and goes back to the same
 * board to take the address offline. The simulation flag and the status header come from
 * moduleState().
 */
#include "gpib/gpib.h"

#include "instruments/bus_factory.h"
#include "state/module_state.h"
#include "vn/messages.h"

namespace vn::process {

namespace {

// The static is constructed on the first call. A null pointer in it means that the next gpibBus()
// call has to build a board.
std::unique_ptr<bus::Board> &busSlot()
{
    static std::unique_ptr<bus::Board> board;
    return board;
}

constexpr int kErrorColour = 255;    // red
constexpr int kRunColour = 65280;    // green

// Only a run's own bus errors show in the run status: an error of the
// console between runs leaves it as it is.
void setHeader(const QString &caption, int colour)
{
    if (!moduleState().RunActive)
        return;
    if (RunStatusHeader *h = moduleState().statusHeader)
        h->setStatusHeader(caption, colourFromTColor(colour));
}

} // namespace

QColor colourFromTColor(int value)
{
    // The lowest byte is red: 255 gives (255, 0, 0), and 65280, which is 0xFF00, gives (0, 255,
    // 0).
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

bus::Board &gpibBus()
{
    auto &slot = busSlot();
    if (!slot) {
        slot = bus::createBoardFromSettingsFile();
        const QStringList problems = slot->problems();
        if (!problems.isEmpty())
            vn::showPlainMessage(QStringLiteral("Instrument bus: %1\n\n%2")
                                     .arg(slot->description(), problems.join(QLatin1Char('\n'))),
                                 vn::piWarning);
    }
    return *slot;
}

void setGpibBus(std::unique_ptr<bus::Board> board)
{
    // The assignment destroys the previous board, so a reference taken from gpibBus() earlier must
    // not be used afterwards.
    busSlot() = std::move(board);
}

InstrumentList ListInstruments()
{
    InstrumentList list;
    if (moduleState().SimulationMode) {
        for (int i = 1; i <= 3; ++i)
            list.push_back({QStringLiteral("%1 - Simulated Equipment %1").arg(i), i});
        return list;
    }
    bus::Board &b = gpibBus();
    bus::BusResult r = b.SendIFC(kGpibBoard);
    if (r.failed())
        ReportGpibError(QStringLiteral("SendIFC error"), 0, r);

    std::vector<bus::Addr4882> pads;
    for (int a = 0; a <= bus::kMaxPrimaryAddress; ++a)
        pads.push_back(bus::Addr4882(a));
    // NOADDR is the end mark that FindLstn expects after the last address.
    pads.push_back(bus::NOADDR);
    std::vector<bus::Addr4882> found;
    r = b.FindLstn(kGpibBoard, pads, found, bus::kMaxPrimaryAddress + 1);
    if (r.failed())
        ReportGpibError(QStringLiteral("FindLstn error"), 0, r);
    // ibcntl is taken as the number of listeners found. A negative count becomes 0 and one above
    // the size of found is cut to it, so the loop stays inside the vector: ibcntl 5 with 3 entries
    // gives 3.
    const size_t n = std::min<size_t>(found.size(), size_t(std::max<long>(r.ibcntl, 0)));
    // No board reset or device descriptor here: the identity queries below
    // use board-level calls only, and taking the board offline in between
    // would only risk them.

    for (size_t i = 0; i < n; ++i) {
        const int p = found[i] & 0xFF;
        if (p == 0)
            continue;   // the interface's own address
        // A failed query does not drop the listener: the Receive still follows, and the entry is
        // listed with whatever arrived, even nothing.
        r = b.Send(kGpibBoard, bus::Addr4882(p), QByteArrayLiteral("*IDN?"), bus::NLend);
        if (r.failed())
            ReportGpibError(QStringLiteral("Send Error"), p, r);
        QByteArray answer;
        r = b.Receive(kGpibBoard, bus::Addr4882(p), answer, kReadBufferSize, bus::STOPend);
        if (r.failed())
            ReportGpibError(QStringLiteral("Receive Error"), p, r);
        list.push_back({QString::number(p) + QStringLiteral(" - ") + QString::fromLatin1(answer), p});
    }
    return list;
}

QString formatGpibReport(const QString &message, const bus::BusResult &status)
{
    QString bits = QStringLiteral("ibsta ===> ");
    for (int bit : bus::reportedStatusBits())
        if (status.ibsta & bit)
            bits += QStringLiteral("  ") + bus::statusBitName(bit);
    QString err = QStringLiteral("iberr ===> ");
    const QString name = bus::errorName(status.iberr);
    if (!name.isEmpty())
        err += QStringLiteral("  ") + name;
    // ibsta is cut to 16 bits and padded to four hex digits, so 0x100 is printed as $0100.
    const QStringList lines{
        message + QStringLiteral("  ibsta = $")
            + QStringLiteral("%1").arg(status.ibsta & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper()
            + QStringLiteral("  iberr = ") + QString::number(status.iberr),
        bits,
        err,
        QStringLiteral("ibcntl = ") + QString::number(status.ibcntl),
    };
    return lines.join(QStringLiteral("\n\r"));
}

QString ReportGpibError(const QString &message, int address, const bus::BusResult &status)
{
    const QString report = formatGpibReport(message, status);
    setHeader(QStringLiteral("ERROR"), kErrorColour);
    vn::showPlainMessage(report, vn::piError);
    setHeader(QStringLiteral("RUN"), kRunColour);
    // The instrument goes offline: a stale or half-read answer is dropped.
    if (address >= 0 && address <= bus::kMaxPrimaryAddress)
        gpibBus().DeviceOffline(kGpibBoard, bus::Addr4882(address));
    return report;
}

} // namespace vn::process
