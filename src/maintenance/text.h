#pragma once
// Texts the maintenance windows share: multi-line remarks as stored, and the
// e-mail form test.
#include <QString>

namespace mt {

// A multi-line box's text as stored: its lines joined by CR LF, with CR LF
// after the last line too when breakAfterLast is set (an empty box stays
// empty either way).
QString storedRemark(const QString &plain, bool breakAfterLast);
// A stored remark as a multi-line box shows it: CR LF as line breaks, one
// break at the end dropped, so that loading and storing again adds nothing.
QString shownRemark(const QString &stored);

// An e-mail text is accepted when it is empty or holds both '@' and '.'
// somewhere; nothing else about it is tested.
bool emailAccepted(const QString &email);

} // namespace mt
