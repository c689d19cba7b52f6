/*
 * Quotes text for SQL and shows windows inside the registered MDI area, or on their own while
 * there is none.
 */
#include "vn/dataset.h"
#include "vn/mdi.h"
#include "vn/sql.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

namespace vn {

DataSet::~DataSet() = default;

QString sqlQuote(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('\'');
    for (QChar c : value) {
        // SQL writes a quote inside a literal twice, so the value 5' pipe becomes '5'' pipe'.
        if (c == QLatin1Char('\''))
            out += QLatin1Char('\'');
        out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

namespace {
// The pointer turns null by itself when the area is deleted.
QPointer<QMdiArea> g_area;
}

void setMdiArea(QMdiArea *area) { g_area = area; }
QMdiArea *mdiArea() { return g_area.data(); }

QMdiSubWindow *showAsChild(QWidget *w)
{
    if (!g_area) {
        w->show();
        return nullptr;
    }
    QMdiSubWindow *sub = g_area->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    return sub;
}

} // namespace vn
