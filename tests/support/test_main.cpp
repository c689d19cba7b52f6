// Test entry point: every test binary runs inside one QApplication on the
// offscreen platform with Qt's test-mode standard paths.
#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "vn/gui.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    vn::installGuiDefaults();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
