#pragma once
// A board without a bus behind it (no driver library, or BOARD=NONE): every
// operation fails with ERR and ENEB ("no interface board"), so each caller's
// error report shows why nothing reached an instrument.
#include "instruments/board.h"

namespace vn::instruments {

class FailingBoard : public Board {
public:
    FailingBoard(QString description, QStringList problems);
    QString description() const override { return description_; }
    QStringList problems() const override { return problems_; }

    BusResult Send(int, Addr4882, const QByteArray &, int) override { return fail(); }
    BusResult Receive(int, Addr4882, QByteArray &buffer, long, int) override;
    BusResult SendIFC(int) override { return fail(); }
    BusResult FindLstn(int, const std::vector<Addr4882> &, std::vector<Addr4882> &results, int) override;
    BusResult DevClear(int, Addr4882) override { return fail(); }
    BusResult ibonl(int, int) override { return fail(); }
    BusResult ibdev(int, int, int, int, int, int, int *ud) override;
    BusResult ibloc(int) override { return fail(); }
    BusResult EnableLocal(int, const std::vector<Addr4882> &) override { return fail(); }
    BusResult DeviceOffline(int, Addr4882) override { return fail(); }

private:
    static BusResult fail() { return busError(ENEB); }
    QString description_;
    QStringList problems_;
};

} // namespace vn::instruments
