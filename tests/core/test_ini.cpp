#include "vn/ini.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QString writeFile(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath("t.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}
} // namespace

TEST(IniFile, CaseInsensitiveLookupAndPreservedContent)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "; comment\n[General]\nDBPATH=a.gdb\ngarbage line\n[Other]\nx = 1\n");
    vn::IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.value("GENERAL", "dbpath").value_or("?"), "a.gdb");
    EXPECT_EQ(ini.value("other", "X").value_or("?"), " 1");
    EXPECT_FALSE(ini.value("GENERAL", "missing").has_value());
    ini.setValue("GENERAL", "SERVERNAME", "srv");
    ini.setValue("general", "DBPath", "b.gdb");
    ini.setValue("NEW", "K", "line1\nINJECTED=1");
    ASSERT_TRUE(ini.save());

    vn::IniFile again(path);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.value("GENERAL", "DBPATH").value_or("?"), "b.gdb");
    EXPECT_EQ(again.value("GENERAL", "SERVERNAME").value_or("?"), "srv");
    EXPECT_FALSE(again.value("NEW", "INJECTED").has_value());
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("; comment"));
    EXPECT_TRUE(text.contains("garbage line"));
    EXPECT_TRUE(text.contains("[Other]"));
}

TEST(IniFile, MissingFileLoadsEmpty)
{
    vn::IniFile ini("/nonexistent/dir/x.ini");
    EXPECT_FALSE(ini.load());
    EXPECT_FALSE(ini.value("GENERAL", "DBPATH").has_value());
}
