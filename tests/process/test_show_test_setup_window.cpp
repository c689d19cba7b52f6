/*
 * Checks the window that shows a test setup's name, remark and diagram to the operator. Each test
 * builds its own window, and most pass rows of name, remark and picture bytes to fill(), whose
 * result tells whether there was anything to show. Text and image can be checked right after
 * fill(), but scaling and line wrapping depend on the layout, so those tests show the window and
 * wait for the result.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "jpeg_sample.h"
#include "modal.h"
#include "gui/scaled_picture.h"
#include "windows/show_test_setup.h"

using namespace vn::process;

using enginetest::jpegSample;

TEST(ShowTestSetupWindow, ControlsAndCaption)
{
    TfrmShowTestSetup w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Test Setup"));
    for (const char *name : {"lblName", "pnlPhoto", "imgPhoto", "mmoRemark", "btnOK", "btnCancel"})
        EXPECT_NE(w.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    // The loading text stands until fill() has run; a missing picture then changes it to "No
    // Diagram".
    EXPECT_EQ(w.pnlPhoto->text(), QStringLiteral("Loading Diagram ..."));
    EXPECT_TRUE(w.mmoRemark->isReadOnly());
    EXPECT_EQ(w.btnOK->text(), QStringLiteral("&OK"));
    EXPECT_EQ(w.btnCancel->text(), QStringLiteral("&Cancel"));
}

TEST(ShowTestSetupWindow, ShowsNameRemarkAndDiagram)
{
    TfrmShowTestSetup w;
    // The remark is stored with CR LF, but the box gives its lines back separated by a single line
    // feed.
    ASSERT_TRUE(w.fill({{QStringLiteral("Counter at RF out"), QStringLiteral("Line 1\r\nLine 2"), jpegSample(200, 100)}}));
    EXPECT_EQ(w.lblName->text(), QStringLiteral("Counter at RF out"));
    EXPECT_EQ(w.mmoRemark->toPlainText(), QStringLiteral("Line 1\nLine 2"));
    ASSERT_TRUE(w.imgPhoto->hasImage());
    EXPECT_EQ(w.imgPhoto->image().size(), QSize(200, 100));
    EXPECT_NE(w.pnlPhoto->text(), QStringLiteral("No Diagram"));

    // Shown, the picture is scaled into the panel with its aspect kept.
    w.show();
    ASSERT_TRUE(vntest::waitUntil([&] { return !w.imgPhoto->pixmap().isNull(); }));
    const QSize shown = w.imgPhoto->pixmap().size();
    EXPECT_LE(shown.width(), w.imgPhoto->width());
    EXPECT_LE(shown.height(), w.imgPhoto->height());
    // The sample is 200 by 100, hence a ratio of 2. The tolerance covers rounding to whole pixels:
    // 301 by 150, for instance, gives 2.007.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 2.0, 0.05);
}

TEST(ShowTestSetupWindow, ALongInstructionWrapsAtTheWindowsWidth)
{
    TfrmShowTestSetup w;
    const QString longLine = QStringLiteral("Connect the counter to RF OUT with the short N cable, set the attenuator "
                                            "to 20 dB and wait until the reference has warmed up for ten minutes.");
    ASSERT_TRUE(w.fill({{QStringLiteral("Counter"), longLine, QByteArray()}}));
    w.show();
    ASSERT_TRUE(vntest::waitUntil([&] { return w.mmoRemark->isVisible(); }));
    // One stored line, shown on several lines of the box, none cut off.
    ASSERT_TRUE(vntest::waitUntil([&] { return w.mmoRemark->document()->firstBlock().layout()->lineCount() > 1; }));
    // A maximum of 0 means there is nothing to scroll to sideways.
    EXPECT_EQ(w.mmoRemark->horizontalScrollBar()->maximum(), 0);
}

TEST(ShowTestSetupWindow, NoDiagramAndBadPictureData)
{
    // No bytes and bytes that cannot be decoded end the same way: fill() still succeeds, because
    // the row itself was found.
    for (const QByteArray &data : {QByteArray(), QByteArray("not a picture")}) {
        TfrmShowTestSetup w;
        ASSERT_TRUE(w.fill({{QStringLiteral("Bare"), QString(), data}}));
        EXPECT_EQ(w.pnlPhoto->text(), QStringLiteral("No Diagram"));
        EXPECT_FALSE(w.imgPhoto->hasImage());
    }
}

TEST(ShowTestSetupWindow, NothingFoundLeavesTheLabelEmpty)
{
    TfrmShowTestSetup w;
    EXPECT_FALSE(w.fill({}));
    EXPECT_TRUE(w.lblName->text().isEmpty());
}

TEST(ShowTestSetupWindow, ButtonsEndTheModalRun)
{
    for (bool ok : {true, false}) {
        TfrmShowTestSetup w;
        w.fill({{QStringLiteral("X"), QString(), QByteArray()}});
        // Registered before exec(), which blocks until a button has closed the window.
        vntest::onNextModal([ok](QWidget *modal) {
            auto *b = modal->findChild<QPushButton *>(ok ? QStringLiteral("btnOK") : QStringLiteral("btnCancel"));
            ASSERT_NE(b, nullptr);
            b->click();
        });
        EXPECT_EQ(w.exec(), ok ? QDialog::Accepted : QDialog::Rejected);
    }
}
