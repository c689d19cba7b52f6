/*
 * Prepares and clears the state the shell tests share, and plays the user at the login dialog. A
 * global environment binds the libraries before the first test; each ShellTest then gets its own
 * settings path, fresh globals and a message recorder. answerLogin only registers a handler, so it
 * must be called before the dialog opens, while addUser needs a database already connected on
 * handle 0.
 */
#include "shell_fixture.h"

#include "bindings.h"
#include "service_calls.h"
#include "modal.h"
#include "vnGeneral.h"

#include "bind/teDaHeader.h"
#include "bind/teScHeader.h"
#include "vn/loader.h"
#include "vn/sql.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace shelltest {

namespace {
// The shell's seven bindings for the whole test program, in its order.
class ShellLibraries : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Libraries that do not exist yet say "not loaded!"; recorded here
        // instead of waiting for a click.
        vn::ScopedPresenter scoped(&bindMessages_);
        order_ = vn::shell::bindShellLibraries();
    }
    void TearDown() override { order_.reset(); }
private:
    vn::RecordingPresenter bindMessages_;
    std::unique_ptr<vn::BindingOrder> order_;
};
// Registered during static initialisation, before the tests run; GoogleTest takes ownership, so
// nothing here deletes the object.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new ShellLibraries);
} // namespace

void writeFile(const QString &path, const QStringList &lines)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&f);
    for (const QString &l : lines)
        out << l << '\n';
}

QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A missing file gives an empty string, which lets a caller poll for a file another process
    // has yet to write.
    return QString::fromUtf8(f.readAll());
}

void answerLogin(const QString &user, const QString &password, bool cancel)
{
    // Captures by value, because the handler runs after answerLogin has returned.
    vntest::onNextModal([=](QWidget *dlg) {
        ASSERT_EQ(dlg->objectName(), QStringLiteral("TLoginDlg"));
        if (cancel) {
            vntest::click(dlg, QStringLiteral("bbCancel"));
            return;
        }
        vntest::setText(dlg, QStringLiteral("edtUserID"), user);
        vntest::setText(dlg, QStringLiteral("edtPassword"), password);
        vntest::click(dlg, QStringLiteral("bbLogin"));
    });
}

void addUser(const QString &userId, const QString &password, const QString &levelName)
{
    ASSERT_TRUE(teScHeader.Encrypt);
    QSqlQuery q(teDaHeader.GetConnection(0, true));
    // The level ID is looked up by name. An unknown name inserts no row and raises no SQL error,
    // so only the row count below notices it.
    const QString sql = QStringLiteral(
        "INSERT INTO USERS (USER_ID, USER_PASSWORD, USER_LEVEL_ID, ACCOUNT_DISABLED) "
        "SELECT %1, %2, ID, 0 FROM USER_LEVEL WHERE NAME = %3")
        .arg(vn::sqlQuote(userId), vn::sqlQuote(teScHeader.Encrypt(password)), vn::sqlQuote(levelName));
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    ASSERT_EQ(q.numRowsAffected(), 1);
}

void ShellTest::SetUp()
{
    ASSERT_TRUE(tmp_.isValid());
    qputenv("VANTREL_INI", iniPath().toLocal8Bit());
    // The globals outlive a single test, so a handle or user left by the last one would otherwise
    // be seen here.
    vn::shell::globals() = vn::shell::ShellGlobals{};
    scoped_ = std::make_unique<vn::ScopedPresenter>(&messages);
}

void ShellTest::TearDown()
{
    // Logs out while the database is still connected, then closes whichever of handles 0 to 3 are
    // open. The recorder is removed last, so messages from these steps do not open a dialog.
    vn::shell::svc::logout();
    for (int h = 0; h < 4; ++h)
        if (vn::shell::svc::isConnected(h))
            vn::shell::svc::disconnectDB(h);
    scoped_.reset();
    qunsetenv("VANTREL_INI");
}

QString ShellTest::iniPath() const { return tmp_.filePath(QStringLiteral("vantrel.ini")); }

} // namespace shelltest
