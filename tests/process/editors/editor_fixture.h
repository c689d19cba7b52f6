#pragma once
// Shared pieces of the editor tests: a chooser that answers from a queue and
// records what it was asked, a recording presenter installed per test, and
// helpers to drive the script editor's modal dialogs.
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "vn/chooser.h"
#include "vn/messages.h"

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace editortest {

// Answers file choosers from a queue ("" = cancel) and keeps the filters.
class RecordingChooser : public vn::FileChooser {
public:
    QString openFile(QWidget *, const QString &, const QString &dir, const QString &filter) override;
    QString saveFile(QWidget *, const QString &, const QString &dir, const QString &filter) override;
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return next(); }
    void queue(const QString &path) { paths_ << path; }
    QStringList filters, folders;

private:
    QString next();
    QStringList paths_;
};

// A test with its own temporary folder, chooser and recording presenter.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString file(const QString &name) const { return dir.filePath(name); }
    static QByteArray readBytes(const QString &path);
    static void writeBytes(const QString &path, const QByteArray &bytes);
    QStringList messages() const { return presenter.texts(); }

    QTemporaryDir dir;
    RecordingChooser chooser;
    vn::RecordingPresenter presenter;
    std::unique_ptr<vn::ScopedPresenter> scoped;
};

} // namespace editortest
