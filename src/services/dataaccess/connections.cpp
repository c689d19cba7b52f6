#include "connections.h"

#include <QCoreApplication>
#include <QThread>
#include <QSqlQuery>

#include "errors.h"
#include "location.h"
#include "vn/shared_engine.h"
#include "lock_wait.h"

namespace vn::da {

namespace {
// Closes every connection while Qt's SQL registry and the Firebird driver
// are still alive. Runs when the application object is destroyed (post
// routine) or when the library is unloaded before that.
void closeAllConnections()
{
    Connections::instance().closeAll();
}
} // namespace

Connections &Connections::instance()
{
    static Connections c;
    return c;
}

Connections::Connections()
{
    if (QCoreApplication::instance())
        qAddPostRoutine(closeAllConnections);
}

Connections::~Connections()
{
    // After the application object is gone, Qt's connection registry may
    // already be destroyed: touching it then crashes the exiting process.
    // The post routine closed everything in that case.
    if (QCoreApplication::instance()) {
        qRemovePostRoutine(closeAllConnections);
        closeAll();
    }
}

void Connections::closeAll()
{
    QMutexLocker lock(&mutex_);
    for (size_t i = 0; i < conns_.size(); ++i) {
        Connection &c = conns_[i];
        forgetAttachment(int(i));
        {
            QSqlDatabase db = QSqlDatabase::database(c.name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(c.name);
        c.inUse = false;
    }
    conns_.clear();
}

int Connections::open(const QString &location, const QString &user, const QString &password,
                      QString *error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE"))) {
        *error = QStringLiteral("The Firebird driver of Qt (QIBASE) is not installed.");
        return -1;
    }
    if (location.trimmed().isEmpty()) {
        *error = QStringLiteral("No database location is set.");
        return -1;
    }
    // Database files shared with the other programs; a failure leaves the
    // engine in its own mode.
    QString why;
    if (!vn::useSharedEmbeddedEngine(&why))
        qWarning("%s", qPrintable(why));
    QMutexLocker lock(&mutex_);
    const size_t slot = freeSlot();
    prepareLockWaits();
    Connection &c = conns_[slot];
    const Location loc = parseLocation(location, settingsFolder());
    QSqlDatabase db = QSqlDatabase::contains(c.name) ? QSqlDatabase::database(c.name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), c.name);
    if (db.isOpen())
        db.close();
    db.setDatabaseName(loc.connectString());
    db.setUserName(user.trimmed().isEmpty() ? QStringLiteral("SYSDBA") : user.trimmed());
    db.setPassword(password);
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open()) {
        *error = errorText(db.lastError());
        return -1;
    }
    watchAttachment(int(slot), db);
    c.location = location;
    c.inUse = true;
    c.lost = false;
    c.lastInsertId = -1;
    c.tableColumns.clear();
    c.thread = QThread::currentThread();
    c.threadCopy = false;
    return int(slot);
}

size_t Connections::freeSlot()
{
    size_t slot = 0;
    while (slot < conns_.size() && conns_[slot].inUse)
        ++slot;
    if (slot == conns_.size()) {
        Connection c;
        c.name = QStringLiteral("teDataAccess_%1").arg(slot);
        conns_.push_back(c);
    }
    return slot;
}

int Connections::openCopy(int handle, QString *error)
{
    QMutexLocker lock(&mutex_);
    const Connection *from = get(handle);
    if (!from) {
        *error = QStringLiteral("The database is not connected (connection handle %1).").arg(handle);
        return -1;
    }
    const QString fromName = from->name, location = from->location;
    const size_t slot = freeSlot();
    Connection &c = conns_[slot];
    if (QSqlDatabase::contains(c.name)) {
        // The name of a connection that another thread closed and keeps
        // for reopening: this copy takes a name of its own.
        c.name = QStringLiteral("teDataAccess_%1_%2").arg(slot).arg(quintptr(QThread::currentThread()), 0, 16);
    }
    {
        // Qt's copy for another thread: same driver, database, login and options.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(fromName, c.name);
        if (!db.open()) {
            *error = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(c.name);
            return -1;
        }
    }
    c.location = location;
    c.inUse = true;
    c.lastInsertId = -1;
    c.inTransaction = false;
    c.tableColumns.clear();
    c.thread = QThread::currentThread();
    c.threadCopy = true;
    return int(slot);
}

void Connections::close(int handle)
{
    QMutexLocker lock(&mutex_);
    Connection *c = get(handle);
    if (!c)
        return;
    forgetAttachment(handle);
    {
        QSqlDatabase db = QSqlDatabase::database(c->name, false);
        db.close();
    }
    if (c->threadCopy)
        QSqlDatabase::removeDatabase(c->name);
    c->inUse = false;
    c->inTransaction = false;
    c->lost = false;
    c->tableColumns.clear();
}

bool Connections::noteFailure(const QSqlDriver *driver, const QSqlError &e)
{
    if (!driver || !mayBeLost(e))
        return false;
    for (Connection &c : conns_) {
        QSqlDatabase db = QSqlDatabase::database(c.name, false);
        if (!c.inUse || db.driver() != driver)
            continue;
        // Lost when not even the smallest read works any more (a full disk
        // fails writes with the same code, but the connection still reads).
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE")) && probe.next())
            return false;
        c.lost = true;
        return true;
    }
    return false;
}

Connection *Connections::get(int handle)
{
    QMutexLocker lock(&mutex_);
    if (handle < 0 || size_t(handle) >= conns_.size() || !conns_[size_t(handle)].inUse)
        return nullptr;
    return &conns_[size_t(handle)];
}

Connection *Connections::byName(const QString &name)
{
    QMutexLocker lock(&mutex_);
    for (Connection &c : conns_)
        if (c.inUse && c.name == name)
            return &c;
    return nullptr;
}

QSqlDatabase Connections::database(int handle)
{
    Connection *c = get(handle);
    return c ? QSqlDatabase::database(c->name, false) : QSqlDatabase();
}

QSqlRecord Connections::columns(int handle, const QString &table)
{
    Connection *c = get(handle);
    if (!c)
        return {};
    const QString key = table.toUpper();
    auto it = c->tableColumns.constFind(key);
    if (it != c->tableColumns.constEnd())
        return *it;
    QSqlRecord rec = QSqlDatabase::database(c->name, false).record(key);
    if (!rec.isEmpty())
        c->tableColumns.insert(key, rec);
    return rec;
}

} // namespace vn::da
