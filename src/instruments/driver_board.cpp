/*
 * Loads a GPIB driver library at run time and forwards bus calls to the functions it exports.
 * Construction goes through tryLoad, which fills handle_ and api_ together or leaves both null. A
 * forwarding method returns ENEB when nothing is loaded, else calls the driver and reads the
 * outcome at once with status, because the next driver call replaces it. Some methods refuse bad
 * arguments with EARG before the driver sees them.
 */
#include "instruments/driver_board.h"

#include <dlfcn.h>

namespace vn::instruments {

// Entry points in the C calling convention both driver families use.
struct DriverBoard::Api {
    using Addr = unsigned short;
    void (*Send)(int, Addr, const void *, long, int) = nullptr;
    void (*Receive)(int, Addr, void *, long, int) = nullptr;
    void (*SendIFC)(int) = nullptr;
    void (*FindLstn)(int, const Addr *, Addr *, int) = nullptr;
    void (*DevClear)(int, Addr) = nullptr;
    void (*EnableLocal)(int, const Addr *) = nullptr;
    int (*ibonl)(int, int) = nullptr;
    int (*ibdev)(int, int, int, int, int, int) = nullptr;
    int (*ibloc)(int) = nullptr;
    // Status: per-thread functions, else status variables.
    int (*threadIbsta)() = nullptr;
    int (*threadIberr)() = nullptr;
    long (*threadIbcntl)() = nullptr;
    int (*threadIbcnt)() = nullptr;
    int *varIbsta = nullptr;
    int *varIberr = nullptr;
    long *varIbcntl = nullptr;
    int *varIbcnt = nullptr;
};

namespace {

// Leaves null in slot when the library lacks the name, and status relies on that to choose its
// source. The cast checks nothing, so each type declared in Api must match the real export.
template <class T>
bool lookup(void *handle, const char *name, T &slot)
{
    slot = reinterpret_cast<T>(dlsym(handle, name));
    return slot != nullptr;
}

// Our values are the NI ones; linux-gpib has NLend and DABend swapped.
constexpr int kLinuxGpibNLend = 2;
constexpr int kLinuxGpibDABend = 1;

} // namespace

// For linux-gpib, NLend (1 here) goes out as 2 and DABend (2 here) as 1, while NULLend stays 0.
// Other kinds, Unknown included, get the value unchanged.
int DriverBoard::driverEndMode(DriverKind kind, int endMode)
{
    if (kind != DriverKind::LinuxGpib)
        return endMode;
    if (endMode == NLend)
        return kLinuxGpibNLend;
    if (endMode == DABend)
        return kLinuxGpibDABend;
    return endMode;
}

DriverBoard::DriverBoard(const QString &library, DriverKind kind)
{
    // A named library is the only one tried: if it fails, the standard names are no fallback and
    // the reason stays in problems_.
    if (!library.isEmpty()) {
        tryLoad(library, kind);
        return;
    }
    for (const auto &[name, k] : {std::pair{QStringLiteral("libgpib.so.0"), DriverKind::LinuxGpib},
                                  std::pair{QStringLiteral("libni4882.so"), DriverKind::Ni},
                                  std::pair{QStringLiteral("libgpibapi.so"), DriverKind::Ni}}) {
        // A kind given by the caller outranks the one paired with the name.
        if (tryLoad(name, kind == DriverKind::Unknown ? k : kind))
            return;
    }
}

DriverBoard::~DriverBoard()
{
    // This object owns both raw pointers, so a copy would free them twice; the class deletes
    // copying.
    delete api_;
    if (handle_)
        dlclose(handle_);
}

bool DriverBoard::tryLoad(const QString &name, DriverKind kind)
{
    // RTLD_NOW makes a library with unresolved symbols fail here, where it can be reported, and
    // not in the middle of a bus call.
    void *h = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        problems_ << QStringLiteral("GPIB driver library %1 not loaded: %2").arg(name, QString::fromLocal8Bit(dlerror()));
        return false;
    }
    auto api = std::make_unique<Api>();
    QStringList missing;
    // Collects missing names instead of stopping at the first, so the message lists all the gaps
    // together.
    auto need = [&](const char *n, auto &slot) {
        if (!lookup(h, n, slot))
            missing << QString::fromLatin1(n);
    };
    need("Send", api->Send);
    need("Receive", api->Receive);
    need("SendIFC", api->SendIFC);
    need("FindLstn", api->FindLstn);
    need("DevClear", api->DevClear);
    need("EnableLocal", api->EnableLocal);
    need("ibonl", api->ibonl);
    need("ibdev", api->ibdev);
    need("ibloc", api->ibloc);
    // The int count function is looked up only when the long one is absent, so a single count
    // source gets filled.
    bool threadStatus = lookup(h, "ThreadIbsta", api->threadIbsta) && lookup(h, "ThreadIberr", api->threadIberr)
                        && (lookup(h, "ThreadIbcntl", api->threadIbcntl) || lookup(h, "ThreadIbcnt", api->threadIbcnt));
    if (!threadStatus) {
        // Newer NI libraries name their per-thread status functions this way.
        api->threadIbcntl = nullptr;
        // This count function returns int and goes into threadIbcnt; status uses it only while
        // threadIbcntl is null.
        threadStatus = lookup(h, "Ibsta", api->threadIbsta) && lookup(h, "Iberr", api->threadIberr)
                       && lookup(h, "Ibcnt", api->threadIbcnt);
    }
    if (!threadStatus) {
        // Ibsta may have been found without its companions. status chooses by this pointer alone,
        // so it must be null before the variables take over.
        api->threadIbsta = nullptr;
        const bool vars = lookup(h, "ibsta", api->varIbsta) && lookup(h, "iberr", api->varIberr)
                          && (lookup(h, "ibcntl", api->varIbcntl) || lookup(h, "ibcnt", api->varIbcnt));
        if (!vars)
            missing << QStringLiteral("status (ThreadIbsta/ThreadIberr/ThreadIbcntl or ibsta/iberr/ibcntl)");
    }
    if (!missing.isEmpty()) {
        problems_ << QStringLiteral("GPIB driver library %1 lacks %2").arg(name, missing.join(QStringLiteral(", ")));
        // The Api table is still owned by the local unique_ptr and is freed on return; the members
        // are not touched until the library has proved complete.
        dlclose(h);
        return false;
    }
    if (kind == DriverKind::Unknown) {
        // linux-gpib exports its own error-text helper; NI does not.
        void *probe = dlsym(h, "gpib_error_string");
        // The name decides when the helper is absent: libgpib.so.0 contains "libgpib.so", but
        // libgpibapi.so does not and counts as NI.
        kind = (probe || name.contains(QStringLiteral("libgpib.so"))) ? DriverKind::LinuxGpib : DriverKind::Ni;
    }
    handle_ = h;
    api_ = api.release();
    kind_ = kind;
    libraryName_ = name;
    // Drops the failures of names tried earlier: if libgpib.so.0 is absent but libni4882.so loads,
    // problems() is empty.
    problems_.clear();
    return true;
}

QString DriverBoard::description() const
{
    if (!handle_)
        return QStringLiteral("no GPIB driver library");
    return QStringLiteral("GPIB driver %1 (%2)")
        .arg(libraryName_, kind_ == DriverKind::LinuxGpib ? QStringLiteral("linux-gpib") : QStringLiteral("NI-488.2"));
}

// Needs a loaded library, since api_ is not checked here. tryLoad guarantees one whole set of
// functions or variables, with a long or an int count.
BusResult DriverBoard::status() const
{
    BusResult r;
    if (api_->threadIbsta) {
        r.ibsta = api_->threadIbsta();
        r.iberr = api_->threadIberr();
        r.ibcntl = api_->threadIbcntl ? api_->threadIbcntl() : long(api_->threadIbcnt());
    } else {
        r.ibsta = *api_->varIbsta;
        r.iberr = *api_->varIberr;
        r.ibcntl = api_->varIbcntl ? *api_->varIbcntl : long(*api_->varIbcnt);
    }
    return r;
}

namespace {
BusResult noDriver() { return busError(ENEB); }
// Address lists end with NOADDR for the driver.
std::vector<unsigned short> terminated(const std::vector<Addr4882> &list)
{
    // Cuts the list at its first NOADDR and adds one of its own: {5, 7, NOADDR, 9} becomes {5, 7,
    // NOADDR}, and an empty list becomes {NOADDR}.
    std::vector<unsigned short> out;
    for (Addr4882 a : list) {
        if (a == NOADDR)
            break;
        out.push_back(a);
    }
    out.push_back(NOADDR);
    return out;
}
} // namespace

BusResult DriverBoard::Send(int board, Addr4882 address, const QByteArray &data, int endMode)
{
    if (!api_)
        return noDriver();
    if (!validAddress(address))
        return busError(EARG);
    // The length is passed explicitly, so data may contain zero bytes.
    api_->Send(board, address, data.constData(), long(data.size()), driverEndMode(kind_, endMode));
    return status();
}

BusResult DriverBoard::Receive(int board, Addr4882 address, QByteArray &buffer, long count, int termination)
{
    buffer.clear();
    if (!api_)
        return noDriver();
    if (!validAddress(address) || count < 0)
        return busError(EARG);
    QByteArray raw(qsizetype(count) + 1, '\0');
    api_->Receive(board, address, raw.data(), count, termination);
    BusResult r = status();
    // The driver's count is clamped to the size asked for, so an odd value after a failed call
    // cannot reach past the buffer. Bytes read before a failure are still handed over.
    const long got = std::clamp<long>(r.ibcntl, 0, count);
    buffer = raw.left(got);
    return r;
}

BusResult DriverBoard::SendIFC(int board)
{
    if (!api_)
        return noDriver();
    api_->SendIFC(board);
    return status();
}

BusResult DriverBoard::FindLstn(int board, const std::vector<Addr4882> &padList, std::vector<Addr4882> &results,
                                int limit)
{
    results.clear();
    if (!api_)
        return noDriver();
    if (limit < 0)
        return busError(EARG);
    const auto list = terminated(padList);
    // One slot more than limit keeps the array non-empty for a limit of 0 and leaves a NOADDR
    // after the last possible result.
    std::vector<unsigned short> found(size_t(limit) + 1, NOADDR);
    api_->FindLstn(board, list.data(), found.data(), limit);
    BusResult r = status();
    const long n = std::clamp<long>(r.ibcntl, 0, limit);
    results.assign(found.begin(), found.begin() + n);
    return r;
}

BusResult DriverBoard::DevClear(int board, Addr4882 address)
{
    if (!api_)
        return noDriver();
    if (!validAddress(address))
        return busError(EARG);
    api_->DevClear(board, address);
    return status();
}

BusResult DriverBoard::ibonl(int ud, int online)
{
    if (!api_)
        return noDriver();
    api_->ibonl(ud, online);
    return status();
}

BusResult DriverBoard::ibdev(int board, int pad, int sad, int tmo, int eot, int eos, int *ud)
{
    // Set before the driver check, so that a caller sees -1 and not a stale descriptor when no
    // library is loaded.
    if (ud)
        *ud = -1;
    if (!api_)
        return noDriver();
    const int d = api_->ibdev(board, pad, sad, tmo, eot, eos);
    if (ud)
        *ud = d;
    return status();
}

BusResult DriverBoard::ibloc(int ud)
{
    if (!api_)
        return noDriver();
    api_->ibloc(ud);
    return status();
}

BusResult DriverBoard::EnableLocal(int board, const std::vector<Addr4882> &addresses)
{
    if (!api_)
        return noDriver();
    // Validates the whole list first, so one bad address means that no instrument is switched to
    // local.
    for (Addr4882 a : addresses)
        if (a != NOADDR && !validAddress(a))
            return busError(EARG);
    const auto list = terminated(addresses);
    api_->EnableLocal(board, list.data());
    return status();
}

BusResult DriverBoard::DeviceOffline(int board, Addr4882 address)
{
    if (!api_)
        return noDriver();
    if (!validAddress(address))
        return busError(EARG);
    if ((address & 0xFF) == 0)
        return BusResult{CMPL, 0, 0};   // the interface itself stays online
    // A device descriptor for the address, taken offline at once: the
    // driver drops what it held for the instrument.
    int ud = -1;
    BusResult r = ibdev(board, address & 0xFF, 0, T10s, 1, 0, &ud);
    // Without a valid descriptor there is nothing to take offline, so the result of ibdev is what
    // the caller gets.
    if (r.failed() || ud < 0)
        return r;
    return ibonl(ud, 0);
}

} // namespace vn::instruments
