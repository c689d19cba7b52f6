#pragma once
// The report designer's document: one template in memory with an undo stack.
// Every change goes through a command, so it can be undone and redone; the
// canvas, palette and property editor are views of this and hold no state of
// their own. No widgets here.
#include "template.h"

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QUndoStack>
#include <QVariant>
#include <vector>

namespace vn::report::design {

// A band by its place in the tree: top-level index, then nested indexes.
using BandPath = std::vector<int>;

struct ObjectRef {
    BandPath band;
    int index = -1;
    bool operator==(const ObjectRef &) const = default;
};

class TemplateDocument : public QObject {
    Q_OBJECT
public:
    explicit TemplateDocument(QObject *parent = nullptr);

    // A new empty report: A4 portrait, 10 mm margins, no bands, the
    // program's report variables declared.
    void newReport();
    // Opens a template. On failure (unreadable, not a template, newer
    // version, broken) returns false with the reason and changes nothing.
    bool open(const QString &path, QString *error);
    bool openData(const QByteArray &xml, const QString &fileName, QString *error);
    // Writes the template. A document with no change since it was opened or
    // last saved writes the bytes it was read from, so an unchanged file
    // stays byte-identical (comments, attribute order, spacing included).
    bool save(const QString &path, QString *error);
    QByteArray saveData() const;

    const ReportTemplate &report() const { return t_; }
    QString fileName() const { return fileName_; }
    bool isModified() const { return !stack_.isClean(); }
    QUndoStack *undoStack() { return &stack_; }

    // Lookups (nullptr / invalid for a bad path).
    const Band *band(const BandPath &path) const;
    const ReportObject *object(const ObjectRef &ref) const;

    // Commands. Each returns false with *error for a bad path or value and
    // then pushes nothing.
    bool addBand(const BandPath &parent, int index, BandKind kind, double height, QString *error);
    bool deleteBand(const BandPath &path, QString *error);
    bool addObject(const BandPath &band, ObjectKind kind, const QRectF &geometry, QString *error);
    bool moveObject(const ObjectRef &ref, const QPointF &topLeft, QString *error);
    // Moves an object into another band (a drag across bands), placing it
    // at `topLeft` there; within its own band this is moveObject.
    bool moveObjectToBand(const ObjectRef &ref, const BandPath &band, const QPointF &topLeft, QString *error);
    bool resizeObject(const ObjectRef &ref, const QSizeF &size, QString *error);
    // Lines the objects up on an edge or centre of the first one (Qt::AlignLeft,
    // AlignRight, AlignHCenter, AlignTop, AlignBottom or AlignVCenter), or
    // gives them its width and/or height; one undo step.
    bool alignObjects(const std::vector<ObjectRef> &refs, Qt::Alignment edge, QString *error);
    bool sameSize(const std::vector<ObjectRef> &refs, bool width, bool height, QString *error);
    bool setObjectValue(const ObjectRef &ref, const QString &property, const QVariant &value, QString *error);
    bool setBandValue(const BandPath &path, const QString &property, const QVariant &value, QString *error);
    // Deletes objects (any order, any bands) as one undo step.
    bool deleteObjects(std::vector<ObjectRef> refs, QString *error);

    // Report-wide parts, replaced whole as one step. The new value is
    // checked by the template reader, so a page without room, a data set
    // named twice or one still used by a band is refused with its reason.
    bool setPage(const PageSettings &page, QString *error);
    bool setVariables(const std::vector<Variable> &variables, QString *error);
    bool setDatasets(const std::vector<DataSetDef> &datasets, QString *error);
    bool setScript(const QString &script, QString *error);

    // Copy and paste of objects: copy gives .vrt text that paste reads back,
    // so it can travel through the system clipboard.
    QByteArray copyObjects(const std::vector<ObjectRef> &refs, QString *error) const;
    // Pastes into a band, moved by `offset`, as one undo step; the new
    // objects are at the end of the band.
    bool paste(const QByteArray &clip, const BandPath &band, const QPointF &offset, QString *error);
    // Copy and paste of a band with its objects and nested bands. The band
    // goes into `parent` ({} for the top level) at `index`, renamed.
    QByteArray copyBand(const BandPath &path, QString *error) const;
    bool pasteBand(const QByteArray &clip, const BandPath &parent, int index, QString *error);

    // Used by the commands.
    ReportTemplate &mutableReport() { return t_; }
    Band *bandAt(const BandPath &path);
    std::vector<std::unique_ptr<Band>> *bandListAt(const BandPath &parent);
    void notifyChanged() { emit changed(); }

signals:
    void changed();
    void reset();

private:
    bool nameTaken(const QString &name, const QString &current) const;
    template <class T>
    bool replacePart(T ReportTemplate::*member, T value, const QString &text, QString *error);
    void adopt(ReportTemplate &&t, const QByteArray &original, const QString &fileName);

    ReportTemplate t_;
    QByteArray original_;   // bytes of the file as opened or last saved
    QString fileName_;
    QUndoStack stack_;
};

// Whether a band of `kind` may go into `parent` (nullptr: the top level) as
// the engine prints it; false with the reason.
bool canNest(const Band *parent, BandKind kind, QString *why);

// Names in use by bands and objects (lower case), and a fresh one from a
// base ("Text1", "MasterData2", ...) that is then marked used.
QSet<QString> usedNames(const ReportTemplate &t);
QString freshName(QSet<QString> &used, const QString &base);

} // namespace vn::report::design
