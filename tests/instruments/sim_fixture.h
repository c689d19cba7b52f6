#pragma once
// One simulator per test binary with the shipped demo instruments and the
// test bench definitions, and a LAN board on short timeouts.
#include <gtest/gtest.h>
#include <QTcpServer>
#include "instruments/lan_board.h"
#include "sim_process.h"

namespace vntest {

inline QString testDefinition(const QString &name)
{
    return QStringLiteral(VANTREL_SOURCE_DIR "/tests/instruments/defs/") + name + QStringLiteral(".json");
}

class SimTest : public ::testing::Test {
protected:
    static constexpr int kTimeoutMs = 600;

    static void SetUpTestSuite()
    {
        sim_ = new SimProcess;
        ASSERT_TRUE(sim_->start({QStringLiteral("siggen"), QStringLiteral("counter"), QStringLiteral("powermeter"),
                                 testDefinition(QStringLiteral("bench")), testDefinition(QStringLiteral("garbled")),
                                 testDefinition(QStringLiteral("mute"))},
                                120))
            << qPrintable(sim_->errorString());
    }
    static void TearDownTestSuite()
    {
        delete sim_;
        sim_ = nullptr;
    }
    static vn::instruments::LanResource local(int port)
    {
        return {QStringLiteral("127.0.0.1"), quint16(port)};
    }
    static vn::instruments::LanResource local(const QString &name)
    {
        return local(sim_->port(name));
    }
    // A port on which nothing listens.
    static int closedPort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        const int p = s.serverPort();
        s.close();
        return p;
    }

    static inline SimProcess *sim_ = nullptr;
};

} // namespace vntest
