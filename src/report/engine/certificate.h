#pragma once
// The built-in calibration certificate, compiled into the program.
#include "template.h"

namespace vn::report {

// Resource path of the built-in certificate template.
QString builtinCertificatePath();
// Loads the built-in certificate. False with *error only when the program
// itself is broken.
bool loadBuiltinCertificate(ReportTemplate &out, QString *error);

} // namespace vn::report
