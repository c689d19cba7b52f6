/*
 * Gives the mnemonic for a GPIB status bit or iberr code, and lists the status bits to report. A
 * caller can walk reportedStatusBits(), test each against a status word and pass the set ones to
 * statusBitName(), one at a time. Values outside the tables give a null QString rather than an
 * error.
 */
#include "instruments/board.h"

namespace vn::instruments {

const std::vector<int> &reportedStatusBits()
{
    // Built once on the first call and kept for the program's life, so the returned reference
    // stays valid.
    static const std::vector<int> bits{ERR, TMO, END, SRQI, RQS, CMPL, LOK,
                                       REM, CIC, ATN, TACS, LACS, DTAS, DCAS};
    return bits;
}

QString statusBitName(int bit)
{
    switch (bit) {
    case ERR: return QStringLiteral("ERR");
    case TMO: return QStringLiteral("TMO");
    case END: return QStringLiteral("END");
    case SRQI: return QStringLiteral("SRQI");
    case RQS: return QStringLiteral("RQS");
    case CMPL: return QStringLiteral("CMPL");
    case LOK: return QStringLiteral("LOK");
    case REM: return QStringLiteral("REM");
    case CIC: return QStringLiteral("CIC");
    case ATN: return QStringLiteral("ATN");
    case TACS: return QStringLiteral("TACS");
    case LACS: return QStringLiteral("LACS");
    case DTAS: return QStringLiteral("DTAS");
    case DCAS: return QStringLiteral("DCAS");
    default: return {};
    }
}

// By GPIB convention iberr means something only while ERR is set in the status, and EDVR is 0, so
// a zero does not say "no error": it gives "EDVR".
QString errorName(int iberr)
{
    switch (iberr) {
    case EDVR: return QStringLiteral("EDVR");
    case ECIC: return QStringLiteral("ECIC");
    case ENOL: return QStringLiteral("ENOL");
    case EADR: return QStringLiteral("EADR");
    case EARG: return QStringLiteral("EARG");
    case ESAC: return QStringLiteral("ESAC");
    case EABO: return QStringLiteral("EABO");
    case ENEB: return QStringLiteral("ENEB");
    case EDMA: return QStringLiteral("EDMA");
    case EOIP: return QStringLiteral("EOIP");
    case ECAP: return QStringLiteral("ECAP");
    case EFSO: return QStringLiteral("EFSO");
    case EBUS: return QStringLiteral("EBUS");
    case ESTB: return QStringLiteral("ESTB");
    case ESRQ: return QStringLiteral("ESRQ");
    case ETAB: return QStringLiteral("ETAB");
    default: return {};
    }
}

} // namespace vn::instruments
