/*
 * Answers file dialogs from a queue, recording the filter and folder asked for, and installs that
 * chooser and a recording presenter for the length of one test.
 */
#include "editor_fixture.h"

#include <QFile>

namespace editortest {

QString RecordingChooser::next()
{
    // An empty queue answers like a cancelled dialog.
    return paths_.isEmpty() ? QString() : paths_.takeFirst();
}

QString RecordingChooser::openFile(QWidget *, const QString &, const QString &dir, const QString &filter)
{
    filters << filter;
    folders << dir;
    return next();
}

QString RecordingChooser::saveFile(QWidget *, const QString &, const QString &dir, const QString &filter)
{
    filters << filter;
    folders << dir;
    return next();
}

void EditorTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    vn::setChooser(&chooser);
    scoped = std::make_unique<vn::ScopedPresenter>(&presenter);
}

void EditorTest::TearDown()
{
    // Presenter and chooser are members of the test object, so both are uninstalled before it is
    // destroyed.
    scoped.reset();
    vn::setChooser(nullptr);
}

QByteArray EditorTest::readBytes(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void EditorTest::writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace editortest
