#pragma once
// The built-in calibration certificates, compiled into the program: the
// signal-generator certificate, whose sections are fixed step index
// numbers, and the generic one, which prints whatever steps were executed.
#include <QStringList>

#include "template.h"

namespace vn::report {

// Resource path of the built-in signal-generator certificate template.
QString builtinCertificatePath();
// Resource path of the built-in generic certificate template.
QString genericCertificatePath();
// Loads the built-in signal-generator certificate. False with *error only
// when the program itself is broken.
bool loadBuiltinCertificate(ReportTemplate &out, QString *error);
// Loads the built-in generic certificate (same failure rule).
bool loadGenericCertificate(ReportTemplate &out, QString *error);

// The step index numbers whose rows a template's data sets read by name
// (`INDEX_NO = '3.2.1'`): the sections of the signal-generator certificate.
QStringList sectionIndexNumbers(const ReportTemplate &t);

} // namespace vn::report
