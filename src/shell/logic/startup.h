#pragma once
// The shell's start-up sequence, from the single-instance test to the
// moment the main window is ready to run. The libraries are bound before
// it runs (see bindings.h).
#include <QString>
#include <functional>
#include <memory>

namespace vn::shell {

class InstanceMarker;
class TAboutBox;
class TdtmContainer;
class TFrmSplash;
class TMainForm;
class TfrmSystemSettings;

class Startup {
public:
    enum class Outcome {
        SecondInstance,   // another instance of this program file runs
        MissingLibrary,   // a library the start-up cannot do without is not loaded
        GaveUp,           // the user gave up connecting
        LoginCancelled,   // the login was cancelled or failed
        Ready,            // the main window is ready to be shown
    };

    // programPath: the program file whose single-instance marker is taken.
    explicit Startup(const QString &programPath);
    ~Startup();

    // Runs the sequence up to the main window (not shown).
    Outcome run();

    // Valid from the moment they were created in run(); the main window,
    // about box and settings dialog are owned by the caller after Ready.
    TFrmSplash *splash() const { return splash_.get(); }
    TMainForm *mainForm() const { return mainForm_.get(); }
    TfrmSystemSettings *settingsDialog() const { return settings_; }
    TdtmContainer *container() const { return container_.get(); }
    std::unique_ptr<TMainForm> takeMainForm();

    // Called by run() right after the splash, main window, container and
    // settings dialog exist (tests connect to their signals here).
    void setOnFormsCreated(std::function<void(Startup &)> hook) { onFormsCreated_ = std::move(hook); }

private:
    bool connectLoop();

    QString programPath_;
    std::unique_ptr<InstanceMarker> marker_;
    std::unique_ptr<TFrmSplash> splash_;
    std::unique_ptr<TMainForm> mainForm_;
    std::unique_ptr<TdtmContainer> container_;
    TfrmSystemSettings *settings_ = nullptr;  // child of the main window
    std::function<void(Startup &)> onFormsCreated_;
};

} // namespace vn::shell
