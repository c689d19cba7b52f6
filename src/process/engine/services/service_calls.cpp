/*
 * Forwards calls to function slots that the service libraries fill in, testing each slot before
 * use so an unbound library cannot crash the engine. Messages and text joining have a local
 * fallback, while event logging and feature checks answer false.
 */
#include "services/service_calls.h"

#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "vn/messages.h"

namespace vn::process {

int showMsg(const QString &text, int kind, int buttons)
{
    if (teGnHeader.ShowMsg)
        return teGnHeader.ShowMsg(text, kind, buttons, 0);
    return vn::showMessage(text, kind, buttons);
}

QString serializeTexts(const QStringList &values, QChar separator)
{
    if (teGnHeader.SerializeArrayStr)
        return teGnHeader.SerializeArrayStr(values, separator);
    return values.join(separator);
}

bool newEvent(const QString &event, const QString &module, int eventType)
{
    return teScHeader.NewEvent && teScHeader.NewEvent(event, module, eventType);
}

bool featureGranted(const QString &featureCode)
{
    return teScHeader.CheckFeatureAccess && teScHeader.CheckFeatureAccess(featureCode);
}

bool sessionGrants(const QString &featureCode)
{
    // The user test comes first and short-circuits, so with nobody logged in featureGranted is not
    // reached and shows nothing.
    return teScHeader.GetSessionUserID && !teScHeader.GetSessionUserID().isEmpty() && featureGranted(featureCode);
}

// A connection without a path counts as not open rather than lost, and so does one whose slots are
// unbound.
bool databaseLost()
{
    // A handle still held (it has a location) that no longer counts as
    // connected: teDataAccess found its attachment gone.
    return teDaHeader.IsConnected && teDaHeader.GetDBPath && !teDaHeader.GetDBPath(0).isEmpty()
           && !teDaHeader.IsConnected(0);
}

} // namespace vn::process
