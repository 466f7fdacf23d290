#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QQmlEngine;
class QSystemTrayIcon;
class TessaroNotchController;
class TessaroNotchModel;
class TessaroSettingsWindow;

// Runs the start-up order once launching has finished and receives the
// files opened with the application. Main thread only.
class TessaroAppDelegate : public QObject {
    Q_OBJECT
public:
    explicit TessaroAppDelegate(QQmlEngine& engine, QObject* parent = nullptr);
    ~TessaroAppDelegate() override;

    // Start-up: the notch controller starts (placing the panel, following the
    // screens and bringing up the plug-in runtime). The remote configuration,
    // onboarding and update check steps come with their own windows later.
    void applicationDidFinishLaunching();
    // Hands the first plug-in package among `paths` to the package manager.
    void openFiles(const QStringList& paths);

    TessaroNotchController& controller() { return *m_controller; }
    TessaroNotchModel& model() { return *m_model; }

    // "Settings..." opens the one settings window; "Documentation" only writes
    // a line until its window exists.
    void openSettings();
    void openDocumentation();
    TessaroSettingsWindow* settingsWindow() const { return m_settingsWindow.get(); }

private:
    void followScreens();
    void setUpTray();

    QQmlEngine& m_engine;
    std::unique_ptr<TessaroNotchModel> m_model;
    std::unique_ptr<TessaroNotchController> m_controller;
    QSystemTrayIcon* m_tray = nullptr;
    std::unique_ptr<TessaroSettingsWindow> m_settingsWindow;
};
