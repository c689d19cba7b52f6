#pragma once
// File and picture choosers go through this seam so that tests can answer
// them with a path instead of a person.
#include <QString>
#include <deque>
#include "vn/export.h"

class QWidget;

namespace vn {

class VN_EXPORT FileChooser {
public:
    virtual ~FileChooser();
    // Returns the chosen path, or an empty text when cancelled.
    virtual QString openFile(QWidget *parent, const QString &caption,
                             const QString &startDir, const QString &filter) = 0;
    virtual QString saveFile(QWidget *parent, const QString &caption,
                             const QString &startDir, const QString &filter) = 0;
    virtual QString chooseFolder(QWidget *parent, const QString &caption,
                                 const QString &startDir) = 0;
};

VN_EXPORT FileChooser &chooser();
VN_EXPORT void setChooser(FileChooser *c); // nullptr restores the default
// The chooser used when none is installed (the GUI part's file dialogs);
// nullptr: every request is cancelled.
VN_EXPORT void setDefaultChooser(FileChooser *c);

// Answers every request from a queue of paths ("" = cancel).
class VN_EXPORT QueuedChooser : public FileChooser {
public:
    QString openFile(QWidget *, const QString &, const QString &, const QString &) override { return next(); }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override { return next(); }
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return next(); }
    void queue(const QString &path) { paths_.push_back(path); }
    int asked() const { return asked_; }
private:
    QString next();
    std::deque<QString> paths_;
    int asked_ = 0;
};

} // namespace vn
