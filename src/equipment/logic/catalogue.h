#pragma once
// What the equipment window's buttons check and write: every change goes to
// the database at once, is recorded in the event log under "Equipment" and
// confirmed (or reported as failed) with a message box. The dialogs call the
// checks while the user types and before they close; the window calls the
// operations with what the dialogs hold.
#include <QByteArray>
#include <QString>

namespace eq {

inline const QString kModule = QStringLiteral("Equipment");

enum class Level { Category, Model, Unit };

// The name check of the three dialogs: true when no other row of the level
// holds this value (excludeId: the row being edited, -1 when adding).
// Otherwise shows "... already exists!" and answers false.
bool nameIsFree(Level level, const QString &value, qint64 excludeId);

struct ModelInput {
    QString name;
    QString remark;     // as the multi-line box shows it
    QByteArray photo;   // JPEG data; empty: no photo
};

struct UnitInput {
    QString serialNo;
    QString remark;     // as the multi-line box shows it
    QString materialNo;
    QString orderNo;
    qint64 customerId = -1;
};

// Length checks of the dialogs' fields against the columns; each shows the
// warning naming the first field that is too long.
bool categoryFits(const QString &name);
bool modelFits(const ModelInput &in, bool adding);
bool unitFits(const UnitInput &in, bool adding);

// Each operation shows its own messages; true when the row was written.
// A category name is stored trimmed and must differ from the others by more
// than case.
bool addCategory(const QString &name);
bool editCategory(qint64 id, const QString &name);
bool addModel(qint64 categoryId, const ModelInput &in);
bool editModel(qint64 id, const ModelInput &in);
bool addUnit(qint64 modelId, const UnitInput &in);
bool editUnit(qint64 unitId, const UnitInput &in);

enum class Deletion {
    Refused,    // dependent rows exist one level down (warning shown)
    Cancelled,  // the confirmation was not answered Yes
    Deleted,
    Failed,
};
Deletion deleteCategory(qint64 id, const QString &name);
Deletion deleteModel(qint64 id, const QString &name);
Deletion deleteUnit(qint64 id, const QString &serialNo);

} // namespace eq
