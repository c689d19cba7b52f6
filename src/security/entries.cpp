// The exported entry points of teSecurity.so, in the order of its entry
// table. Dialog entries create their dialog for one use, owned by the host's
// window, show it modally and delete it before they return.
#include "events.h"
#include "login.h"
#include "module.h"
#include "permissions.h"
#include "data/service_calls.h"
#include "logic/password_hash.h"
#include "vn/export.h"
#include "windows/owner.h"
#include "windows/TChangePasswordDlg.h"
#include "windows/TLoginDlg.h"
#include "windows/TfrmEventLog.h"
#include "windows/TfrmPermission.h"

#include <QWidget>
#include <qwindowdefs.h>

namespace {
// Shows a window of the module modally for one use, then records its closing.
template <class Window>
void showModalThenRecord(WId owner, const char *closedEvent)
{
    {
        Window w(sc::ownerWidget(owner));
        w.exec();
    }
    sc::securityEvent(sc::res(QString::fromLatin1(closedEvent)));
}
} // namespace

VN_ENTRY bool ShowLogin(WId owner)
{
    sc::runAutomaticPurge();
    sc::warnOfForeignCipherKey();
    QString userId;
    {
        sc::TLoginDlg dlg(sc::ownerWidget(owner));
        if (dlg.exec() != QDialog::Accepted)
            return false;
        userId = dlg.userId();
    }
    sc::completeLogin(userId);
    return true;
}

VN_ENTRY void Logout()
{
    sc::logout();
}

VN_ENTRY void ShowChangePassword(WId owner)
{
    const QString userId = sc::session().userId;
    if (userId.isEmpty()) {
        sc::showMsg(sc::res(QStringLiteral("You must be logged in to change your password!")), vn::mkWarning);
        return;
    }
    {
        sc::TChangePasswordDlg dlg(userId, sc::ownerWidget(owner));
        sc::securityEvent(sc::res(QStringLiteral("Change Password started.")));
        dlg.exec();
    }
    sc::securityEvent(sc::res(QStringLiteral("Change Password closed.")));
}

VN_ENTRY bool NewEvent(const QString &event, const QString &module, int eventType)
{
    return sc::newEvent(event, module, eventType);
}

VN_ENTRY void ShowEventLog(WId owner)
{
    showModalThenRecord<sc::TfrmEventLog>(owner, "Event Log closed.");
}

VN_ENTRY QString Encrypt(const QString &text)
{
    return sc::encrypt(text);
}

VN_ENTRY QString Decrypt(const QString &text)
{
    return sc::decrypt(text);
}

VN_ENTRY void ShowPermission(WId owner)
{
    showModalThenRecord<sc::TfrmPermission>(owner, "Permission closed.");
}

VN_ENTRY bool CheckFeatureAccess(const QString &featureCode)
{
    return sc::checkFeatureAccess(featureCode);
}

VN_ENTRY QString GetSessionUserID()
{
    return sc::session().userId;
}

VN_ENTRY QString HashPassword(const QString &plain)
{
    return sc::hashPassword(plain);
}

VN_ENTRY QString PasswordPolicyProblem(const QString &plain)
{
    return sc::res(sc::passwordPolicyProblem(plain, sc::minPasswordLength()));
}
