#pragma once
// The undo commands of the designer's document. Each holds what it needs to
// go both ways; paths stay valid because the stack undoes in reverse order.
#include "template_document.h"

#include <QUndoCommand>

namespace vn::report::design {

// Puts a band into its parent list (redo) and takes it out again (undo), or
// the other way round for a delete.
class BandPlaceCommand : public QUndoCommand {
public:
    BandPlaceCommand(TemplateDocument *doc, BandPath parent, int index, std::unique_ptr<Band> band, bool insert,
                     const QString &text);
    void redo() override { insert_ ? put() : take(); }
    void undo() override { insert_ ? take() : put(); }

private:
    void put();
    void take();
    TemplateDocument *doc_;
    BandPath parent_;
    int index_;
    std::unique_ptr<Band> held_;
    bool insert_;
};

// The same for one object in a band.
class ObjectPlaceCommand : public QUndoCommand {
public:
    ObjectPlaceCommand(TemplateDocument *doc, ObjectRef ref, ReportObject object, bool insert, const QString &text,
                       QUndoCommand *parent = nullptr);
    void redo() override { insert_ ? put() : take(); }
    void undo() override { insert_ ? take() : put(); }

private:
    void put();
    void take();
    TemplateDocument *doc_;
    ObjectRef ref_;
    ReportObject held_;
    bool insert_;
};

// Position and size of an object. Successive changes of the same object
// (arrow keys, a drag) merge into one undo step.
class GeometryCommand : public QUndoCommand {
public:
    GeometryCommand(TemplateDocument *doc, ObjectRef ref, const QRectF &before, const QRectF &after, const QString &text,
                    QUndoCommand *parent = nullptr);
    void redo() override { apply(after_); }
    void undo() override { apply(before_); }
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    void apply(const QRectF &r);
    TemplateDocument *doc_;
    ObjectRef ref_;
    QRectF before_, after_;
};

// One named property of an object or a band (values checked before push).
class ValueCommand : public QUndoCommand {
public:
    ValueCommand(TemplateDocument *doc, ObjectRef ref, bool isBand, const QString &name, QVariant before,
                 QVariant after);
    void redo() override { apply(after_); }
    void undo() override { apply(before_); }

private:
    void apply(const QVariant &v);
    TemplateDocument *doc_;
    ObjectRef ref_;   // index unused for a band
    bool isBand_;
    QString name_;
    QVariant before_, after_;
};

// A report-wide part (page, variables, data sets, script) replaced whole:
// redo and undo both swap the held value with the document's.
template <class T>
class PartCommand : public QUndoCommand {
public:
    PartCommand(TemplateDocument *doc, T ReportTemplate::*member, T value, const QString &text)
        : QUndoCommand(text), doc_(doc), member_(member), held_(std::move(value))
    {
    }
    void redo() override { swap(); }
    void undo() override { swap(); }

private:
    void swap()
    {
        std::swap(doc_->mutableReport().*member_, held_);
        doc_->notifyChanged();
    }
    TemplateDocument *doc_;
    T ReportTemplate::*member_;
    T held_;
};

} // namespace vn::report::design
