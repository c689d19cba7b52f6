/*
 * Carries out the document changes behind the undo commands. Each command looks up its target from
 * a stored path and index on every run instead of keeping a pointer to it, so the document must
 * then have the structure the command was made for. The place commands move between put and take,
 * the others write one of two stored values, and each change ends with notifyChanged so that the
 * document can report it.
 */
#include "commands.h"

#include "properties.h"

namespace vn::report::design {

// For a delete the first take overwrites held_, so no band is needed here; for an insert the band
// must be given.
BandPlaceCommand::BandPlaceCommand(TemplateDocument *doc, BandPath parent, int index, std::unique_ptr<Band> band,
                                   bool insert, const QString &text)
    : QUndoCommand(text), doc_(doc), parent_(std::move(parent)), index_(index), held_(std::move(band)), insert_(insert)
{
}

void BandPlaceCommand::put()
{
    auto *list = doc_->bandListAt(parent_);
    // Ownership passes to the list and held_ is null until the next take. An index equal to the
    // list's size appends.
    list->insert(list->begin() + index_, std::move(held_));
    doc_->notifyChanged();
}

void BandPlaceCommand::take()
{
    auto *list = doc_->bandListAt(parent_);
    // The band is moved out before the erase, which would otherwise destroy it along with its
    // slot.
    held_ = std::move((*list)[size_t(index_)]);
    list->erase(list->begin() + index_);
    doc_->notifyChanged();
}

ObjectPlaceCommand::ObjectPlaceCommand(TemplateDocument *doc, ObjectRef ref, ReportObject object, bool insert,
                                       const QString &text, QUndoCommand *parent)
    : QUndoCommand(text, parent), doc_(doc), ref_(std::move(ref)), held_(std::move(object)), insert_(insert)
{
}

void ObjectPlaceCommand::put()
{
    auto &objects = doc_->bandAt(ref_.band)->objects;
    objects.insert(objects.begin() + ref_.index, held_);
    doc_->notifyChanged();
}

void ObjectPlaceCommand::take()
{
    auto &objects = doc_->bandAt(ref_.band)->objects;
    // The copy is taken afresh on each removal, so putting the object back restores it as it was
    // when it was removed.
    held_ = objects[size_t(ref_.index)];
    objects.erase(objects.begin() + ref_.index);
    doc_->notifyChanged();
}

GeometryCommand::GeometryCommand(TemplateDocument *doc, ObjectRef ref, const QRectF &before, const QRectF &after,
                                 const QString &text, QUndoCommand *parent)
    : QUndoCommand(text, parent), doc_(doc), ref_(std::move(ref)), before_(before), after_(after)
{
}

// QUndoStack calls this only for commands with equal id(), which the cast relies on. Only after_
// is taken over: moves of x from 10 to 11 and 11 to 12 become one from 10 to 12, and undo returns
// to 10.
bool GeometryCommand::mergeWith(const QUndoCommand *other)
{
    const auto *g = static_cast<const GeometryCommand *>(other);
    if (!(g->ref_ == ref_) || g->text() != text())
        return false;
    after_ = g->after_;
    return true;
}

void GeometryCommand::apply(const QRectF &r)
{
    ReportObject &o = doc_->bandAt(ref_.band)->objects[size_t(ref_.index)];
    o.x = r.x();
    o.y = r.y();
    o.width = r.width();
    o.height = r.height();
    doc_->notifyChanged();
}

ValueCommand::ValueCommand(TemplateDocument *doc, ObjectRef ref, bool isBand, const QString &name, QVariant before,
                           QVariant after)
    : QUndoCommand(QStringLiteral("Change %1").arg(name)), doc_(doc), ref_(std::move(ref)), isBand_(isBand),
      name_(name), before_(std::move(before)), after_(std::move(after))
{
}

void ValueCommand::apply(const QVariant &v)
{
    // The setters want a place for an error text, but it is not read here, so both stored values
    // must be ones the setter accepts.
    QString unused;
    if (isBand_)
        setBandProperty(*doc_->bandAt(ref_.band), name_, v, &unused);
    else
        setObjectProperty(doc_->bandAt(ref_.band)->objects[size_t(ref_.index)], name_, v, &unused);
    doc_->notifyChanged();
}

} // namespace vn::report::design
