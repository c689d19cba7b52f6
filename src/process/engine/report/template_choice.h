#pragma once
// Which certificate template a procedure prints with: its own REPORT_FILE
// when that file can be used; else the built-in signal-generator certificate
// when every step index number of the procedure is one of its sections;
// else the built-in generic certificate, which prints any executed step.
#include <QStringList>

namespace vn::process {

enum class CertificateChoice { ReportFile, SignalGenerator, Generic };

CertificateChoice chooseCertificate(bool reportFileUsable, const QStringList &stepIndexNumbers,
                                    const QStringList &signalGeneratorSections);

} // namespace vn::process
