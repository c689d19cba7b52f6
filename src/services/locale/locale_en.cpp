// English localisation: every caption and message is written in English in
// the source, so the localised text is the source text. Another language is
// another teLocale<code>.so with the same entry.
#include "vn/export.h"

#include <QString>

VN_ENTRY QString GetResStr(const QString &source)
{
    return source;
}
