#pragma once
// The connections of teDataAccess. Handles are small integers: the first
// connection opened is 0, every module uses it. A closed or failed handle's
// number is given to the next connection that opens.
#include <QHash>
#include <QRecursiveMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <deque>

class QThread;

namespace vn::da {

struct Connection {
    QString name;          // QSqlDatabase connection name
    QString location;      // as the caller gave it
    bool inUse = false;
    qint64 lastInsertId = -1;
    bool inTransaction = false; // between StartTransaction and its end
    bool lost = false;          // the attachment is gone (noteFailure)
    QHash<QString, QSqlRecord> tableColumns; // upper-case table name -> columns
    // A Qt SQL connection belongs to the thread that opened it; only that
    // thread may use it.
    QThread *thread = nullptr;
    bool threadCopy = false;   // opened by openCopy(), forgotten when closed
};

class Connections {
public:
    static Connections &instance();
    Connections();
    ~Connections();
    // Closes and forgets every connection.
    void closeAll();

    // Opens a connection; returns its handle, or -1 with error set.
    int open(const QString &location, const QString &user, const QString &password, QString *error);
    // A connection of the calling thread to the database of `handle`, with
    // its login (a worker thread's own); -1 with error set.
    int openCopy(int handle, QString *error);
    void close(int handle);
    // The connection of an open handle, or nullptr.
    Connection *get(int handle);
    // The open connection of a QSqlDatabase connection name, or nullptr.
    Connection *byName(const QString &name);
    QSqlDatabase database(int handle);
    // Marks the connection whose driver failed with `e` as lost when the
    // error may say so (mayBeLost) and the connection cannot read any
    // more; true then.
    bool noteFailure(const QSqlDriver *driver, const QSqlError &e);
    // Columns of a table (cached per connection); empty when it does not exist.
    QSqlRecord columns(int handle, const QString &table);

private:
    // A free slot, its connection name set (under mutex_).
    size_t freeSlot();

    // The list is shared by the threads that open their own connections;
    // a Connection's fields are only touched by its own thread. A deque,
    // so that a Connection stays where it is when one is added.
    QRecursiveMutex mutex_;
    std::deque<Connection> conns_;
};

} // namespace vn::da
