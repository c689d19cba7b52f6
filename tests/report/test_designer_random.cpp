// Long random sequences of edits on the designer window (fixed seed): after
// every step the views refer to what exists, and undoing everything returns
// the template to its start, redoing all to its end.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>
#include <functional>
#include <random>

#include "canvas_view.h"
#include "design_canvas.h"
#include "designer_window.h"
#include "property_editor.h"
#include "vn/messages.h"

using namespace vn::report;
using namespace vn::report::design;

namespace {

// Drives a real designer window with generated edits, calls, key presses and mouse gestures, and
// compares serialised templates to judge the undo history. The two listing helpers flatten the
// band tree, each parent ahead of its sub-bands, into index paths, so a step can choose any band
// or object that exists at that moment. One step performs one action through the document, the
// canvas or the undo stack, which all belong to the same window. The test body supplies the random
// source, checks selection and property editor after each step, and winds the stack back and forth
// only once the steps are over.
std::vector<BandPath> allBands(const std::vector<std::unique_ptr<Band>> &bands, BandPath at = {})
{
    std::vector<BandPath> out;
    for (size_t i = 0; i < bands.size(); ++i) {
        BandPath p = at;
        p.push_back(int(i));
        out.push_back(p);
        auto sub = allBands(bands[i]->bands, p);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

// An object is addressed by its band's path plus its index there: {{0, 2}, 1} is the second object
// in the third sub-band of the first band. Such references are positions, so they hold only until
// the structure changes.
std::vector<ObjectRef> allObjects(const TemplateDocument &doc)
{
    std::vector<ObjectRef> out;
    for (const BandPath &p : allBands(doc.report().bands))
        for (int i = 0; i < int(doc.band(p)->objects.size()); ++i)
            out.push_back({p, i});
    return out;
}

// A missing name editor reads as an empty string, so the comparison fails for anything that does
// have a name.
QString nameShown(PropertyEditor *pe)
{
    auto *e = qobject_cast<QLineEdit *>(pe->editorOf(QStringLiteral("name")));
    return e ? e->text() : QString();
}

// One step of a hurried user, chosen by `pick`.
void randomStep(DesignerWindow &w, int step, const std::function<int(int)> &pick)
{
    TemplateDocument *doc = w.document();
    DesignCanvas *canvas = w.canvasView()->canvas();
    QUndoStack *stack = doc->undoStack();
    // Both lists are snapshots taken before the action. Each case therefore picks its targets from
    // them first and edits afterwards.
    const auto bands = allBands(doc->report().bands);
    const auto objects = allObjects(*doc);
    // Needs a non-empty list, because pick(0) gives 0 and would index past the end. That is why
    // the cases test for empty first. Testing objects is enough for both lambdas, since an object
    // always sits in a band.
    const auto someBand = [&] { return bands[size_t(pick(int(bands.size())))]; };
    const auto someObject = [&] { return objects[size_t(pick(int(objects.size())))]; };
    const auto anywhere = [&] { return QPoint(pick(canvas->width()), pick(std::min(canvas->height(), 3000))); };
    QString error;   // refusals are part of the game
    // Repeated labels act as weights: undo owns three of the 28 values and redo one, so undone
    // commands often pile up before a new edit arrives.
    switch (pick(28)) {
    case 0:
    case 1:
        // About two adds in three go to the top level, as do all while no band exists. The
        // position runs from -1 to 2, so it can also lie outside the current list.
        doc->addBand(pick(3) == 0 && !bands.empty() ? someBand() : BandPath{}, pick(4) - 1, BandKind(pick(11)),
                     5 + pick(30), &error);
        break;
    case 2:
        if (!bands.empty()) {
            canvas->selectBand(someBand());
            canvas->deleteSelection();
        }
        break;
    case 3:
    case 4:
        if (!bands.empty())
            doc->addObject(someBand(), ObjectKind(pick(6)), QRectF(pick(100), pick(20), 1 + pick(50), 1 + pick(10)),
                           &error);
        break;
    case 5:
        if (!objects.empty()) {
            // The picks are independent, so the same object can be passed twice.
            canvas->selectObjects({someObject(), someObject()});
            canvas->deleteSelection();
        }
        break;
    case 6:
        if (!objects.empty())
            doc->moveObject(someObject(), QPointF(pick(100), pick(30)), &error);
        break;
    case 7:
        // Unlike the sizes used when adding, width and height can be 0 here.
        if (!objects.empty())
            doc->resizeObject(someObject(), QSizeF(pick(60), pick(20)), &error);
        break;
    case 8:
        // Only twenty names are available, so clashes between objects do come up.
        if (!objects.empty())
            doc->setObjectValue(someObject(), QStringLiteral("name"), QStringLiteral("N%1").arg(pick(20)), &error);
        break;
    case 9:   // copy objects, paste into some band
        if (!objects.empty()) {
            canvas->selectObjects({someObject(), someObject(), someObject()});
            canvas->copySelection();
            canvas->selectBand(someBand());
            canvas->paste();
        }
        break;
    case 10:
        if (!objects.empty()) {
            canvas->selectObjects({someObject(), someObject(), someObject()});
            canvas->alignSelection(pick(2) ? Qt::AlignLeft : Qt::AlignBottom);
        }
        break;
    case 11: {   // a data set more or less
        // Works on a copy that is handed back whole. An empty list always takes the adding branch,
        // which keeps the erase below on a valid element.
        std::vector<DataSetDef> sets = doc->report().datasets;
        if (sets.empty() || pick(2)) {
            DataSetDef d;
            d.name = QStringLiteral("DS%1").arg(pick(5));
            d.sql = QStringLiteral("select 1 from rdb$database");
            sets.push_back(d);
        } else {
            sets.erase(sets.begin() + pick(int(sets.size())));
        }
        doc->setDatasets(sets, &error);
        break;
    }
    case 12:
        doc->setScript(QStringLiteral("// %1").arg(pick(1000)), &error);
        break;
    case 13:
    case 14:
    case 15:
        stack->undo();
        break;
    case 16:
        stack->redo();
        break;
    case 17:
        if (!objects.empty())
            canvas->selectObjects({someObject()});
        break;
    case 18:   // copy a band, paste it after some band
        if (!bands.empty()) {
            canvas->selectBand(someBand());
            canvas->copySelection();
            canvas->selectBand(someBand());
            canvas->paste();
        }
        break;
    case 19:
        if (!objects.empty())
            doc->moveObjectToBand(someObject(), someBand(), QPointF(pick(10), pick(10)), &error);
        break;
    case 20:
        if (!bands.empty())
            doc->setBandValue(someBand(), QStringLiteral("height"), double(pick(40)), &error);
        break;
    case 21:   // start typing a text in place (left open)
        if (!objects.empty()) {
            // An editor may not open, hence the check. Nothing closes it here, so following steps,
            // undo included, can run while it is still open.
            canvas->editText(someObject());
            if (canvas->textEditor())
                canvas->textEditor()->setPlainText(QStringLiteral("t%1").arg(step));
        }
        break;
    case 22:
    case 23: {   // drag from an object, maybe with an undo or redo half way
        if (objects.empty())
            break;
        // The rectangle is read before any event is sent. The grab point strays up to 2 pixels
        // from the centre.
        const QPoint from = canvas->objectRect(someObject()).center().toPoint() + QPoint(pick(5) - 2, pick(5) - 2);
        const QPoint to = from + QPoint(pick(200) - 100, pick(300) - 150);
        const Qt::KeyboardModifiers mods = pick(4) == 0 ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::mousePress(canvas, Qt::LeftButton, mods, from);
        // Stopping half way puts the drag in progress before the stack moves. From (50, 40) to
        // (110, 20) the stop is (80, 30).
        QTest::mouseMove(canvas, (from + to) / 2);
        // Undo and redo are drawn separately, so a drag can meet either, both or neither. An undo
        // may remove the very object being dragged.
        if (pick(3) == 0)
            stack->undo();
        if (pick(5) == 0)
            stack->redo();
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, mods, to);
        break;
    }
    case 24: {   // drag anywhere: rubber band, band edge, label
        // The end point can fall outside the canvas, for instance at negative coordinates.
        const QPoint from = anywhere(), to = from + QPoint(pick(200) - 100, pick(200) - 100);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
        break;
    }
    case 25: {
        static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Delete,
                                       Qt::Key_Escape};
        QTest::keyClick(canvas, keys[pick(6)], pick(2) ? Qt::ShiftModifier : Qt::NoModifier);
        break;
    }
    case 26:   // place an object with a click
        canvas->setInsertTool(ObjectKind(pick(6)));
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, anywhere());
        // Clears the tool so that it is not carried into the mouse actions of later steps.
        canvas->setInsertTool(std::nullopt);
        break;
    case 27:
        if (!objects.empty())
            QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier,
                               canvas->objectRect(someObject()).center().toPoint());
        break;
    }
}

} // namespace

TEST(DesignerRandom, LongSequencesKeepViewsAndUndoHonest)
{
    // Declared outside the loop and before the scoped installer, so the presenter outlives both
    // the installer that points to it and every window.
    vn::RecordingPresenter messages;
    vn::ScopedPresenter installed(&messages);
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Uses the raw generator with a remainder, since its sequence is fixed by the standard
        // while that of the library distributions is not. A draw of 57 with n = 28 gives 1; n of 0
        // or less gives 0 without drawing.
        const std::function<int(int)> pick = [&](int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); };
        DesignerWindow w{DesignerConnection{}};
        w.show();
        TemplateDocument *doc = w.document();
        DesignCanvas *canvas = w.canvasView()->canvas();
        QUndoStack *stack = doc->undoStack();
        // Taken before the first step, as the reference for the fully undone state.
        const QByteArray start = saveTemplate(doc->report());
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(step);
            randomStep(w, step, pick);
            // Lets queued events run first, so the checks see the views after they have caught up.
            QCoreApplication::processEvents();
            // The selection and the property editor show what exists.
            for (const ObjectRef &r : canvas->selectedObjects())
                ASSERT_TRUE(doc->object(r));
            const auto band = canvas->selectedBand();
            if (band)
                ASSERT_TRUE(doc->band(*band));
            // A single selected object takes precedence over the band; with none or several
            // selected, the band's name is expected.
            if (canvas->selectedObjects().size() == 1)
                ASSERT_EQ(nameShown(w.propertyEditor()), doc->object(canvas->selectedObjects()[0])->name);
            else if (band)
                ASSERT_EQ(nameShown(w.propertyEditor()), doc->band(*band)->name);
        }
        // The end state is the top of the stack: redo what the last steps undid.
        while (stack->canRedo())
            stack->redo();
        // Must follow the redo loop above, otherwise commands still undone would be missing here
        // and the last comparison would fail.
        const QByteArray end = saveTemplate(doc->report());
        while (stack->canUndo())
            stack->undo();
        EXPECT_EQ(QString::fromUtf8(saveTemplate(doc->report())), QString::fromUtf8(start));
        while (stack->canRedo())
            stack->redo();
        EXPECT_EQ(QString::fromUtf8(saveTemplate(doc->report())), QString::fromUtf8(end));
        // Queued ahead of close() so that a question asked while closing finds its answer waiting.
        messages.queueAnswer(vn::mrNo);
        w.close();
    }
}
