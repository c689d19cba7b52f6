/*
 * Picks the certificate by elimination: a usable report file wins, and one step number outside the
 * signal generator's sections is enough to fall back to the generic one.
 */
#include "report/template_choice.h"

namespace vn::process {

CertificateChoice chooseCertificate(bool reportFileUsable, const QStringList &stepIndexNumbers,
                                    const QStringList &signalGeneratorSections)
{
    if (reportFileUsable)
        return CertificateChoice::ReportFile;
    // Without this test a procedure with no steps would pass the loop below unchecked and get the
    // signal-generator certificate.
    if (stepIndexNumbers.isEmpty())
        return CertificateChoice::Generic;
    for (const QString &index : stepIndexNumbers)
        if (!signalGeneratorSections.contains(index.trimmed()))
            return CertificateChoice::Generic;
    return CertificateChoice::SignalGenerator;
}

} // namespace vn::process
