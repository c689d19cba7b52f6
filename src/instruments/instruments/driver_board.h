#pragma once
// A GPIB driver library loaded at run time: linux-gpib (libgpib.so.0) or
// NI-488.2 for Linux (libni4882.so, libgpibapi.so), or a library named in
// the settings. The two families number the end modes NLend and DABend the
// other way round; Send translates per library. After each call the status
// is read through the library's per-thread status functions where it has
// them, else through its status variables.
#include <QString>
#include "instruments/board.h"

namespace vn::instruments {

enum class DriverKind { Unknown, LinuxGpib, Ni };

class DriverBoard : public Board {
public:
    // Loads `library` (a path or a bare name); an empty name tries the
    // standard names in turn. `kind` Unknown recognises the family from the
    // library's exports and name.
    explicit DriverBoard(const QString &library = {}, DriverKind kind = DriverKind::Unknown);
    ~DriverBoard() override;
    DriverBoard(const DriverBoard &) = delete;
    DriverBoard &operator=(const DriverBoard &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    DriverKind kind() const { return kind_; }
    QString libraryName() const { return libraryName_; }
    QString description() const override;
    QStringList problems() const override { return problems_; }
    void addProblems(const QStringList &more) { problems_ += more; }

    // The end mode value passed to the driver for one of ours.
    static int driverEndMode(DriverKind kind, int endMode);

    BusResult Send(int board, Addr4882 address, const QByteArray &data, int endMode) override;
    BusResult Receive(int board, Addr4882 address, QByteArray &buffer, long count, int termination) override;
    BusResult SendIFC(int board) override;
    BusResult FindLstn(int board, const std::vector<Addr4882> &padList, std::vector<Addr4882> &results,
                       int limit) override;
    BusResult DevClear(int board, Addr4882 address) override;
    BusResult ibonl(int ud, int online) override;
    BusResult ibdev(int board, int pad, int sad, int tmo, int eot, int eos, int *ud) override;
    BusResult ibloc(int ud) override;
    BusResult EnableLocal(int board, const std::vector<Addr4882> &addresses) override;
    BusResult DeviceOffline(int board, Addr4882 address) override;

    struct Api;   // the looked-up entry points

private:
    bool tryLoad(const QString &name, DriverKind kind);
    BusResult status() const;

    void *handle_ = nullptr;
    Api *api_ = nullptr;
    DriverKind kind_ = DriverKind::Unknown;
    QString libraryName_;
    QStringList problems_;
};

} // namespace vn::instruments
