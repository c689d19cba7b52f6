// The test harness itself: whatever a modal handler does, the dialog it was
// given closes and the failure is on record at once; child() and click()
// stop their caller on a missing control or a disabled button.
#include "modal.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// A dialog with an OK button, a disabled Apply button and an edit box; with
// `stubborn` set, reject() does nothing (as a dialog that refuses to close).
class Probe : public QDialog {
public:
    explicit Probe(bool stubborn = false) : stubborn_(stubborn)
    {
        setObjectName(QStringLiteral("Probe"));
        auto *ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setObjectName(QStringLiteral("btnOK"));
        auto *apply = new QPushButton(QStringLiteral("Apply"), this);
        apply->setObjectName(QStringLiteral("btnApply"));
        apply->setEnabled(false);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edtName"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        layout->addWidget(ok);
        layout->addWidget(apply);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(apply, &QPushButton::clicked, this, [this] { applied = true; });
    }
    void reject() override
    {
        if (!stubborn_)
            QDialog::reject();
    }
    bool applied = false;

private:
    bool stubborn_;
};

struct Outcome {
    int result = -1;
    qint64 ms = 0;
    std::vector<std::string> failures;   // messages of the failures recorded
};

// Runs one dialog under the driver with the failures intercepted, so that
// the expected failures of a case do not fail this test.
Outcome runDialog(Probe &dlg, std::function<void(QWidget *)> handler)
{
    Outcome out;
    ::testing::TestPartResultArray recorded;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &recorded);
        QElapsedTimer clock;
        clock.start();
        vntest::onNextModal(std::move(handler));
        out.result = dlg.exec();
        out.ms = clock.elapsed();
    }
    for (int i = 0; i < recorded.size(); ++i)
        out.failures.push_back(recorded.GetTestPartResult(i).message());
    return out;
}

TEST(ModalDriver, TheDialogClosesAndTheFailureIsRecordedWhateverTheHandlerDoes)
{
    const char *closed = "Probe was still open after its handler; the driver closed it";
    struct Case {
        const char *name;
        bool stubborn;
        std::function<void(QWidget *)> handler;
        int result;
        std::vector<const char *> failures;   // a part of each failure expected, in order
    } cases[] = {
        {"clicks OK", false, [](QWidget *w) { vntest::click(w, QStringLiteral("btnOK")); }, QDialog::Accepted, {}},
        {"assertion returns early", false, [](QWidget *) { ASSERT_TRUE(false) << "deliberate"; },
         QDialog::Rejected, {"deliberate", closed}},
        {"missing control", false,
         [](QWidget *w) {
             vntest::child<QLineEdit>(w, QStringLiteral("edtMissing"))->setText(QStringLiteral("x"));
             vntest::click(w, QStringLiteral("btnOK"));
         },
         QDialog::Rejected, {"edtMissing", closed}},
        {"disabled button", false, [](QWidget *w) { vntest::click(w, QStringLiteral("btnApply")); },
         QDialog::Rejected, {"\"btnApply\" is disabled", closed}},
        {"exception", false, [](QWidget *) { throw std::runtime_error("boom"); }, QDialog::Rejected,
         {"boom", closed}},
        {"leaves it open", false, [](QWidget *) {}, QDialog::Rejected, {closed}},
        {"refuses to close", true, [](QWidget *) { ASSERT_TRUE(false) << "stubborn"; }, QDialog::Rejected,
         {"stubborn", closed}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Probe dlg(c.stubborn);
        const Outcome out = runDialog(dlg, c.handler);
        EXPECT_EQ(out.result, c.result);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_FALSE(dlg.applied);
        EXPECT_LT(out.ms, 3000) << "the dialog waited for its closing";
        ASSERT_EQ(out.failures.size(), c.failures.size());
        for (size_t i = 0; i < c.failures.size(); ++i)
            EXPECT_NE(out.failures[i].find(c.failures[i]), std::string::npos) << out.failures[i];
    }
}

TEST(ModalDriver, ChildAndClickOutsideAHandlerStopTheCallerWithTheName)
{
    Probe dlg;
    ::testing::TestPartResultArray recorded;
    bool reachedAfterMissing = false, reachedAfterDisabled = false;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &recorded);
        try {
            vntest::child<QPushButton>(&dlg, QStringLiteral("btnNowhere"));
            reachedAfterMissing = true;
        } catch (const vntest::TestAbort &) {
        }
        try {
            vntest::click(&dlg, QStringLiteral("btnApply"));
            reachedAfterDisabled = true;
        } catch (const vntest::TestAbort &) {
        }
    }
    EXPECT_FALSE(reachedAfterMissing);
    EXPECT_FALSE(reachedAfterDisabled);
    EXPECT_FALSE(dlg.applied);
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_NE(std::string(recorded.GetTestPartResult(0).message()).find("btnNowhere"), std::string::npos);
    EXPECT_NE(std::string(recorded.GetTestPartResult(1).message()).find("btnApply"), std::string::npos);
    // A control that is there is found.
    EXPECT_EQ(vntest::child<QPushButton>(&dlg, QStringLiteral("btnOK"))->text(), QStringLiteral("OK"));
}

} // namespace
