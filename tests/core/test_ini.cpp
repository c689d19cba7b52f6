/*
 * Exercises vn::IniFile on real files in temporary folders, judging save() by what a fresh load or
 * the raw bytes show afterwards. load(), setValue() and save() are separate steps: edits stay in
 * memory until save() succeeds. The early tests cover lookup and preserved text. The later ones
 * cover files that save() must refuse, with problem() giving the reason, and the mode of those it
 * writes.
 */
#include "vn/ini.h"
#include "fbdb.h"
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
QString writeFile(const QTemporaryDir &dir, const QByteArray &text)
{
    // The name is fixed, so a second call in the same folder replaces the first file. The QFile
    // closes on return, which flushes the text before the caller loads it.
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
    const QString path = writeFile(dir, "; comment\n[General]\nDBPATH=a.gdb\n# note\n[Other]\nx = 1\n");
    vn::IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.value("GENERAL", "dbpath").value_or("?"), "a.gdb");
    // The blank before the equals sign is not part of the key, but the one after it belongs to the
    // value: "x = 1" gives " 1".
    EXPECT_EQ(ini.value("other", "X").value_or("?"), " 1");
    EXPECT_FALSE(ini.value("GENERAL", "missing").has_value());
    ini.setValue("GENERAL", "SERVERNAME", "srv");
    // Neither name matches the file's spelling, yet this must replace DBPATH=a.gdb; the reload
    // below finds b.gdb.
    ini.setValue("general", "DBPath", "b.gdb");
    // A line break inside a value must not start a second entry, so INJECTED may not exist as a
    // key after the reload.
    ini.setValue("NEW", "K", "line1\nINJECTED=1");
    ASSERT_TRUE(ini.save());

    vn::IniFile again(path);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.value("GENERAL", "DBPATH").value_or("?"), "b.gdb");
    EXPECT_EQ(again.value("GENERAL", "SERVERNAME").value_or("?"), "srv");
    EXPECT_FALSE(again.value("NEW", "INJECTED").has_value());
    // Comments cannot be read through value(), so their survival is checked in the raw text.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("; comment"));
    EXPECT_TRUE(text.contains("# note"));
    EXPECT_TRUE(text.contains("[Other]"));
}

TEST(IniFile, MissingFileLoadsEmpty)
{
    vn::IniFile ini("/nonexistent/dir/x.ini");
    EXPECT_FALSE(ini.load());
    EXPECT_FALSE(ini.value("GENERAL", "DBPATH").has_value());
}

namespace {
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Encoded in memory by Qt. A JPEG header holds NUL bytes, which is the reason its case expects.
QByteArray jpeg()
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}
// The mask drops the file type bits, so a regular file's 0100600 compares equal to 0600. A failed
// stat gives 0, which no test here expects.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
} // namespace

// A file that is not a text settings file is never rewritten: whatever a
// settings path names by mistake stays byte-identical, and problem() names
// the file and the reason.
TEST(IniFile, NonTextFilesAreLeftByteIdentical)
{
    vntest::TempDatabase db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;   // empty: the database file itself
        const char *why;
    };
    // Each case breaks one rule. "binary" has no NUL, but 0xff never occurs in UTF-8; its literal
    // is split because \x7f would swallow the E as a hex digit. "nul.ini" needs an explicit
    // length, or the array would end at the NUL. "notes.txt" is good up to its third line, which
    // has no equals sign. "huge.ini" is all comment after its header and passes the limit by that
    // header's ten bytes.
    const Case cases[] = {
        {"database", {}, "NUL bytes"},
        {"picture.jpg", jpeg(), "NUL bytes"},
        {"binary", QByteArray("\x7f" "ELF") + QByteArray(64, '\xff'), "not UTF-8"},
        {"latin1.ini", "[GENERAL]\nDBPATH=caf\xe9.fdb\n", "not UTF-8"},
        {"nul.ini", QByteArray("[GENERAL]\nDBPATH=a\0b\n", 20), "NUL bytes"},
        {"notes.txt", "[GENERAL]\nDBPATH=a.fdb\nthis is a letter, not settings\n", "line 3"},
        {"huge.ini", "[GENERAL]\n" + QByteArray(vn::kMaxSettingsBytes, ';'), "larger than"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.bytes.isEmpty() ? db.path() : dir.filePath(QString::fromLatin1(c.name));
        if (!c.bytes.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The file closes at the end of this block, so the hash below sees everything written.
            f.write(c.bytes);
        }
        const QByteArray before = QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256);
        vn::IniFile ini(path);
        ini.load();
        // The edit gives save() something to write, so an unchanged file proves a refusal and not
        // merely that nothing was pending.
        ini.setValue("SECURITY", "KEY", "1234");
        EXPECT_FALSE(ini.save());
        EXPECT_EQ(QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256), before);
        EXPECT_TRUE(ini.problem().contains(path)) << ini.problem().toStdString();
        EXPECT_TRUE(ini.problem().contains(QLatin1String(c.why))) << ini.problem().toStdString();
    }

    // A FIFO is refused without being opened (reading it would block).
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    vn::IniFile pipe(fifo);
    EXPECT_FALSE(pipe.load());
    pipe.setValue("GENERAL", "DBPATH", "x");
    EXPECT_FALSE(pipe.save());
    EXPECT_TRUE(pipe.problem().contains("not a regular file")) << pipe.problem().toStdString();
}

// Settings files the programs create or rewrite are private to the user.
TEST(IniFile, WrittenFilesAreModeSixHundred)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so save() has to create it as well as the file.
    const QString fresh = dir.filePath("sub/new.ini");
    vn::IniFile created(fresh);
    created.setValue("GENERAL", "DBPATH", "a.fdb");
    ASSERT_TRUE(created.save()) << created.problem().toStdString();
    EXPECT_EQ(modeOf(fresh), mode_t(0600));

    const QString shared = writeFile(dir, "[GENERAL]\r\nDBPATH=a.fdb\r\n");
    // Set explicitly, because the mode of a newly created file depends on the umask; save() must
    // then narrow 0644 to 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0644), 0);
    vn::IniFile rewritten(shared);
    ASSERT_TRUE(rewritten.load());
    rewritten.setValue("SECURITY", "KEY", "7");
    ASSERT_TRUE(rewritten.save()) << rewritten.problem().toStdString();
    EXPECT_EQ(modeOf(shared), mode_t(0600));
    // Rewriting turns CR LF into LF and adds the new section at the end after a blank line.
    EXPECT_EQ(fileBytes(shared), QByteArray("[GENERAL]\nDBPATH=a.fdb\n\n[SECURITY]\nKEY=7\n"));
}
