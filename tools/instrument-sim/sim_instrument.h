#pragma once
// One simulated SCPI instrument: its definition (read from JSON) and the
// answers it gives to program messages. No sockets here; the server feeds
// it one line at a time.
#include <QByteArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace vnsim {

// What to send back for one program message (one line).
struct Reply {
    QByteArray bytes;        // already terminated unless the definition says not
    bool answer = false;     // false: send nothing
    int delayMs = 0;         // wait before sending
    int splitBytes = 0;      // send in pieces of this size (0: at once)
    int splitGapMs = 0;      // pause between pieces
    bool quit = false;       // SIM:QUIT was received
    bool lineFeed = true;    // terminate the answer with a line feed
    bool unanswered = false; // a command of the message is left unanswered
};

class SimInstrument {
public:
    // Reads a definition; returns false with a reason for anything unusable.
    bool load(const QJsonObject &def, QString *error);

    QString name() const { return name_; }
    int port() const { return port_; }
    int address() const { return address_; }

    Reply handleLine(const QByteArray &line);

private:
    struct Dialogue {
        QRegularExpression pattern;
        QString reply;
        bool hasReply = false;   // false: accepted, answers nothing
        bool noAnswer = false;   // a query left unanswered (timeouts)
        bool terminate = true;   // append the line feed
        int delayMs = 0;
        int splitBytes = 0;
        int splitGapMs = 0;
        int repeat = 1;          // the reply text this many times over
    };
    struct Reading {
        QRegularExpression pattern;
        double nominal = 0;
        double noise = 0;
        int digits = 5;
        int delayMs = 0;
    };
    struct Setting {
        QRegularExpression set;     // "<header> <value>"
        QRegularExpression query;   // "<header>?"
        double initial = 0;
        double value = 0;
        int digits = 8;
        std::optional<double> min, max;
        std::map<QString, double> units;   // upper-case suffix -> factor
    };
    // One command of a compound message; appends its answer (if any).
    void handleCommand(const QString &cmd, QStringList &answers, Reply &reply);
    void pushError(const QString &e);
    bool applySetting(Setting &s, const QString &arg);

    QString name_;
    int port_ = 0;
    int address_ = -1;
    QString identity_;
    QStringList options_;
    int replyDelayMs_ = 0;
    std::vector<Dialogue> dialogues_;
    std::vector<Reading> readings_;
    std::vector<Setting> settings_;
    QStringList initialErrors_;
    std::deque<QString> errors_;
    std::mt19937_64 rng_;
};

// Number in the instruments' scientific format: sign, `digits` decimals,
// upper-case E and a signed two-digit exponent ("+1.23400E+00"). Locale-free.
QString formatScientific(double value, int digits);

} // namespace vnsim
