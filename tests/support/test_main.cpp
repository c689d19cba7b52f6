// Test entry point: every test binary runs inside one QApplication on the
// offscreen platform with Qt's test-mode standard paths.
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "vn/gui.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    // Files "saved by the user" go to a folder of the test run, not into
    // the documents of whoever runs the tests.
    QTemporaryDir documents;
    if (qEnvironmentVariableIsEmpty("VANTREL_DOCUMENTS"))
        qputenv("VANTREL_DOCUMENTS", documents.path().toLocal8Bit());
    QApplication app(argc, argv);
    vn::installGuiDefaults();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
