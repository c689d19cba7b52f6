#pragma once
// How the editors' memos become stored texts and back: a memo's lines are
// its text split at line breaks, a last empty line (a final break) not
// counted; stored texts separate lines by CR LF.
#include <QString>
#include <QStringList>

namespace vn::process::config {

QStringList memoLines(const QString &plainText);
// Every line followed by CR LF (the last included); empty for no lines.
QString linesEachEnded(const QStringList &lines);
// Lines separated by CR LF, the last one not followed by a break.
QString linesJoined(const QStringList &lines);
// A stored text as memo text: CR LF and CR become line breaks, and one
// final break is dropped.
QString memoText(const QString &stored);
// The required options: joined by single commas; split again at every comma.
QString joinOptions(const QStringList &options);
QStringList splitOptions(const QString &stored);

} // namespace vn::process::config
