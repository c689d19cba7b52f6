#pragma once
// The instruments a run used, for the certificate's list of measuring
// equipment: one RUN_INSTRUMENT row per address and execution, written the
// first time SelectEquipment or a bus routine names the address; an
// identification (the *IDN? answer) fills the row's IDENTIFICATION when
// one arrives. The unit under test (the executor's DutAddress) is left out.
#include <QString>

namespace vn::process {

void noteInstrument(int address, const QString &identification = QString());

// The identification in an entry of the instrument list ("5 - ACME,X1,...").
QString identificationOfEntry(const QString &entryText);

} // namespace vn::process
