// Connects through teDataAccess inside an application object, lets the
// application end first and leaves the library loaded until the process
// exits: the order in which short command-line tools end. Exit code 0 means
// the library shut down cleanly.
#include "bind/teDaHeader.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    {
        QCoreApplication app(argc, argv);
        if (!teDaHeader.binding.bind())
            return 3;
        if (teDaHeader.ConnectDB(QString::fromLocal8Bit(argv[1]), QString(), QString(), 0, false) < 0)
            return 4;
    }
    return 0;
}
