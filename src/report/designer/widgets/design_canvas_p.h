#pragma once
// Helpers the design canvas's source files share (not for other users).
#include <QPointF>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

#include "template_document.h"

namespace vn::report::design::canvasdetail {

// Millimetres without the dust of repeated 0.1 steps.
inline double tidy(double v)
{
    return std::round(v * 1e4) / 1e4;
}

inline QPointF tidy(const QPointF &p)
{
    return {tidy(p.x()), tidy(p.y())};
}

// A point given on a band's label or in the margin beside it: into the band.
inline QPointF onPaper(const QPointF &mm)
{
    return {std::max(0.0, mm.x()), std::max(0.0, mm.y())};
}

// Runs a group of document commands: one undo step when `macro` is set; the
// canvas neither relayouts nor remaps in between (busy), but does once after.
class Batch {
public:
    Batch(TemplateDocument *doc, bool &busy, const QString &text, bool macro) : doc_(doc), busy_(busy), macro_(macro)
    {
        busy_ = true;
        if (macro_)
            doc_->undoStack()->beginMacro(text);
    }
    ~Batch()
    {
        if (macro_)
            doc_->undoStack()->endMacro();
        busy_ = false;
    }

private:
    TemplateDocument *doc_;
    bool &busy_;
    bool macro_;
};

} // namespace vn::report::design::canvasdetail
