#pragma once
// The choices of the Setup dialog without the dialog: category, model, unit,
// procedure and history lists, which buttons are available, New (adds a
// calibration history) and Load (continues one, asking the device under
// test for its options). The dialog mirrors these lists in its widgets.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace vn::process {

struct Choice {
    int id = -1;
    QString text;
};

struct UnitChoice {
    int id = -1;
    QString serialNo, customer, materialNo, orderNo, remark;
};

struct HistoryChoice {
    int id = -1;
    QString date, place, stage, certificateNo;
};

// What the New Calibration dialog collects; testType 1 Incoming, 2 Outgoing,
// anything else: none chosen.
struct NewCalibrationInput {
    QString place, temperature, humidity, remark, certificateNo;
    int testType = -1;
};

class SetupChoices {
public:
    // Opening: the identifiers are -1 and the categories are read; nothing chosen.
    void open();

    const QList<Choice> &categories() const { return categories_; }
    const QList<Choice> &equipment() const { return equipment_; }
    const QList<UnitChoice> &units() const { return units_; }
    const QList<Choice> &calibrations() const { return calibrations_; }
    const QList<HistoryChoice> &histories() const { return histories_; }

    // Indexes into the lists, -1 for none.
    void chooseCategory(int index);
    void chooseEquipment(int index);     // also chooses the first procedure, if any
    void selectUnit(int index);
    void chooseCalibration(int index);
    void selectHistory(int index);
    int categoryIndex() const { return category_; }
    int equipmentIndex() const { return model_; }
    int unitIndex() const { return unit_; }
    int calibrationIndex() const { return calibration_; }
    int historyIndex() const { return history_; }

    bool newEnabled() const;
    bool loadEnabled() const;

    // New: adds the history for the chosen unit and procedure. True when it
    // was added (the four identifiers are then set); false after the
    // message (no test type, or the insert failed).
    bool addHistory(const NewCalibrationInput &input);

    // Load: takes the identifiers, asks for the device under test and its
    // options, and lets `confirmOptions` confirm the proposed text (nullopt:
    // store nothing). True when the dialog may end with OK.
    bool load(const std::function<std::optional<QString>(const QString &proposed)> &confirmOptions);

    // The options text proposed from an "*OPT?" answer: every element not
    // beginning with "0", each followed by a comma ("0,1,0,B10" -> "1,B10,").
    static QString proposedOptions(const QString &answer);

    int unitId = -1, equipmentId = -1, calibrationId = -1, historyId = -1;

private:
    void refreshHistories();
    int chosenId(const QList<Choice> &list, int index) const;

    QList<Choice> categories_, equipment_, calibrations_;
    QList<UnitChoice> units_;
    QList<HistoryChoice> histories_;
    int category_ = -1, model_ = -1, unit_ = -1, calibration_ = -1, history_ = -1;
};

} // namespace vn::process
