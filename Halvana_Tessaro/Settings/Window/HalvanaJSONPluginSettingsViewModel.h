/*
 * Declares the object that QML binds to for one plug-in client's settings window; QML can read its
 * properties and call its invokable methods, but cannot create it. State lives in two places: the
 * services own the lasting data, while the members here hold working copies and slider values not
 * yet committed. Each group of properties has its own change signal, so an edit to one part of the
 * page does not make the others reload. The indexes in the row lists are the ones the invokable
 * methods take back. Sliders are driven by a move followed by a release, or by a step, and flush()
 * commits whatever is left.
 */
#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsServices.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSliderCommit.h"
#include "Platform/Dispatch/OwnedTask.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

// The page of one plug-in client's settings window: access switches, the
// manifest's own settings, permissions, the agents options, identity and
// actions. Main thread only.
class HalvanaJSONPluginSettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the plug-in settings window")
    Q_PROPERTY(QString stableID READ stableID CONSTANT)
    Q_PROPERTY(QString displayName READ displayName NOTIFY pageChanged)
    Q_PROPERTY(QUrl iconSource READ iconSource NOTIFY pageChanged)
    Q_PROPERTY(QString fallbackIconSymbol READ fallbackIconSymbol NOTIFY configurationChanged)
    Q_PROPERTY(QColor fallbackIconColor READ fallbackIconColor NOTIFY configurationChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY configurationChanged)
    Q_PROPERTY(bool allowsActionCallbacks READ allowsActionCallbacks NOTIFY configurationChanged)
    Q_PROPERTY(bool hasCustomSettings READ hasCustomSettings NOTIFY pageChanged)
    Q_PROPERTY(QVariantList customSettingRows READ customSettingRows NOTIFY customSettingRowsChanged)
    Q_PROPERTY(bool hasPermissions READ hasPermissions NOTIFY pageChanged)
    Q_PROPERTY(QVariantList permissionRows READ permissionRows NOTIFY permissionRowsChanged)
    Q_PROPERTY(bool showsAccessRow READ showsAccessRow NOTIFY permissionRowsChanged)
    Q_PROPERTY(bool showsAIAgents READ showsAIAgents CONSTANT)
    Q_PROPERTY(bool isCodexEnabled READ isCodexEnabled NOTIFY aiAgentsChanged)
    Q_PROPERTY(bool isClaudeEnabled READ isClaudeEnabled NOTIFY aiAgentsChanged)
    Q_PROPERTY(double staleSeconds READ staleSeconds NOTIFY aiAgentsChanged)
    Q_PROPERTY(double completedVisibleSeconds READ completedVisibleSeconds NOTIFY aiAgentsChanged)
    Q_PROPERTY(bool hasSettingsItem READ hasSettingsItem NOTIFY pageChanged)
    Q_PROPERTY(bool isSignatureTrusted READ isSignatureTrusted NOTIFY pageChanged)
    Q_PROPERTY(QString identifierText READ identifierText NOTIFY pageChanged)
    Q_PROPERTY(QString pathText READ pathText NOTIFY pageChanged)
    // Why the last plug-in setting could not be saved; empty once one is.
    Q_PROPERTY(QString saveProblem READ saveProblem NOTIFY saveProblemChanged)

public:
    // What the page works with; each outlives it.
    struct Services {
        HalvanaJSONPluginPackageManager& packages;
        HalvanaJSONPluginManager& plugins;
        HalvanaJSONPluginPermissionManager& permissions;
        TessaroSettingsDesktop& desktop;
    };
    // The defaults store is kept by reference like the services, so it too has to outlive this
    // object.
    HalvanaJSONPluginSettingsViewModel(const Services& services, Platform::DefaultsStore& defaults, std::string stableID,
                                       QObject* parent = nullptr);
    ~HalvanaJSONPluginSettingsViewModel() override;

    // The ID stays the same for the object's whole life; another client needs another view model.
    QString stableID() const { return QString::fromStdString(m_stableID); }
    QString displayName() const;
    QUrl iconSource() const;
    QString fallbackIconSymbol() const;
    QColor fallbackIconColor() const;

    // Plugin Access.
    bool isEnabled() const { return m_configuration.isEnabled; }
    bool allowsActionCallbacks() const { return m_configuration.allowsActionCallbacks; }
    // Turning access off also removes the client's current activities; turning it on applies the
    // configuration again.
    Q_INVOKABLE void setAllowsJSONPlugin(bool enabled);
    Q_INVOKABLE void setAllowsActionCallbacks(bool enabled);

    // Plugin Settings: rows by declaration index.
    bool hasCustomSettings() const;
    QVariantList customSettingRows() const;
    Q_INVOKABLE void setSwitchValue(int index, bool on);
    // A move hands the value to the row's commit object; the store is written only when that
    // object calls back.
    Q_INVOKABLE void moveSlider(int index, double value);
    Q_INVOKABLE void releaseSlider(int index);
    Q_INVOKABLE void stepSlider(int index, double value);
    Q_INVOKABLE QString sliderPillText(int index, double value) const;
    // optionIndex counts the options as listed in the row, without those whose titles are blank,
    // and an index outside that list is ignored.
    Q_INVOKABLE void chooseOption(int index, int optionIndex);
    Q_INVOKABLE void pressButton(int index);

    // Permissions.
    bool hasPermissions() const;
    QVariantList permissionRows() const;
    // True when the system itself denies at least one permission the manifest lists, which the
    // switches on this page cannot change.
    bool showsAccessRow() const;
    Q_INVOKABLE void setPermissionAllowed(int index, bool allowed);
    Q_INVOKABLE void openAccessSettings();
    // How long after the last switch a running plug-in is restarted.
    static constexpr double restartPauseSeconds = 1.0;

    // AI Agents.
    bool showsAIAgents() const;
    bool isCodexEnabled() const;
    bool isClaudeEnabled() const;
    double staleSeconds() const;
    double completedVisibleSeconds() const;
    // Each agents setter writes the whole agents configuration back through the package manager,
    // which restarts a running agents plug-in.
    Q_INVOKABLE void setCodexEnabled(bool on);
    Q_INVOKABLE void setClaudeEnabled(bool on);
    Q_INVOKABLE void moveStaleSeconds(double value);
    Q_INVOKABLE void stepStaleSeconds(double value);
    Q_INVOKABLE void moveCompletedVisibleSeconds(double value);
    Q_INVOKABLE void stepCompletedVisibleSeconds(double value);
    Q_INVOKABLE void releaseAIAgentsSliders();
    Q_INVOKABLE QString secondsPillText(double value, double step) const;

    // Identity and Actions.
    bool hasSettingsItem() const { return m_item.has_value(); }
    // False also when the host has no item for the client, so read it together with
    // hasSettingsItem to tell the two cases apart.
    bool isSignatureTrusted() const { return m_item && m_item->knownClient.isCodeSignatureTrusted; }
    QString identifierText() const;
    QString pathText() const;
    Q_INVOKABLE void dismissActivities();
    Q_INVOKABLE void showInFinder();
    Q_INVOKABLE void copyIdentifier();

    // Commits every pending slider value (the window is closing).
    void flush();
    QString saveProblem() const { return m_saveProblem; }

signals:
    // Covers whatever comes from the installed record or the host's item: name, icon, identity
    // texts and whether the settings and permission sections exist.
    void pageChanged();
    void configurationChanged();
    // Sent after a switch or menu choice and after a failed save, but not after a slider commit
    // that succeeded.
    void customSettingRowsChanged();
    void permissionRowsChanged();
    void aiAgentsChanged();
    void saveProblemChanged();

private:
    // May return null, and the pointer is good only until the installed list changes, so it is not
    // kept in a member.
    const HalvanaInstalledJSONPlugin* installedPlugin() const;
    const HalvanaJSONPluginSettingDefinition* setting(int index) const;
    void reloadConfiguration();
    void reloadPage();
    void saveConfiguration();
    void storeSetting(int index, const HalvanaJSONPluginSettingValue& value);
    void setSaveProblem(const QString& problem);
    TessaroSliderCommit& sliderCommit(int index);
    void updateAIAgents(const std::function<void(HalvanaAIAgentsPluginConfiguration&)>& change);

    Services m_services;
    Platform::DefaultsStore& m_defaults;
    std::string m_stableID;
    HalvanaJSONPluginConfiguration m_configuration;
    // Empty when the host has no record of the client; replaced as a whole by reloadPage().
    std::optional<HalvanaJSONPluginSettingsItem> m_item;
    // Effective values by setting ID. Edited ahead of each save and read again from the package
    // manager when a save fails.
    std::map<std::string, HalvanaJSONPluginSettingValue> m_values;
    // Commit objects by setting index, made on the first move. Their callbacks capture this, so
    // they must not run once the object is gone.
    std::map<int, std::unique_ptr<TessaroSliderCommit>> m_sliders;
    // Only ever raised, and appended to the permission row keys so that each refresh yields new
    // ones.
    int m_permissionRefresh = 0;
    // Holds the delayed restart that follows a permission being switched off.
    Platform::OwnedTask m_restart;
    // Set from the first move until the commit runs; empty means the stored configuration is what
    // the page shows.
    std::optional<double> m_liveStaleSeconds;
    std::optional<double> m_liveCompletedSeconds;
    // Null until the slider is first moved, so release and flush test it before use.
    std::unique_ptr<TessaroSliderCommit> m_staleCommit;
    std::unique_ptr<TessaroSliderCommit> m_completedCommit;
    QString m_saveProblem;
};
