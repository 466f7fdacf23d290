#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsServices.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// The "Plugins" section: the installed plug-in's row, the connected clients'
// rows, the empty and limit notes, and every action of the rows. Rows are
// rebuilt from the managers whenever they publish.
class TessaroPluginsSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QVariantList installedRows READ installedRows NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList clientRows READ clientRows NOTIFY rowsChanged)
    Q_PROPERTY(bool showsEmptyElement READ showsEmptyElement NOTIFY rowsChanged)
    Q_PROPERTY(QString limitMessage READ limitMessage NOTIFY rowsChanged)
    Q_PROPERTY(QUrl installStartFolder READ installStartFolder CONSTANT)
    // Why the last change of a row could not be saved; empty once one is.
    Q_PROPERTY(QString saveProblem READ saveProblem NOTIFY saveProblemChanged)

public:
    // What the section works with; each outlives it. `showPluginSettings`
    // opens the plug-in settings window for a stable client ID.
    struct Services {
        HalvanaJSONPluginPackageManager& packages;
        HalvanaJSONPluginManager& plugins;
        TessaroSettingsDesktop& desktop;
        TessaroSettingsAlerts& alerts;
        std::function<void(const std::string& stableID)> showPluginSettings;
    };
    TessaroPluginsSectionModel(Services services, Platform::DefaultsStore& defaults, QObject* parent = nullptr);

    QVariantList installedRows() const { return m_installedRows; }
    QVariantList clientRows() const { return m_clientRows; }
    bool showsEmptyElement() const { return m_installedRows.isEmpty() && m_clientRows.isEmpty(); }
    QString limitMessage() const;
    QString saveProblem() const { return m_saveProblem; }
    // Where the install dialog starts: the user's home folder.
    QUrl installStartFolder() const;

    // The row of one installed plug-in, as QML shows it.
    static QVariantMap installedRow(const HalvanaInstalledJSONPlugin& plugin, const HalvanaJSONPluginRuntimeStatus& status,
                                    bool isLast, const QString& sandboxNotice);
    static QVariantMap clientRow(const HalvanaJSONPluginSettingsItem& item, bool isLast);

    // Installed rows.
    Q_INVOKABLE void setPluginEnabled(const QString& identifier, bool enabled);
    Q_INVOKABLE void openPluginSettings(const QString& identifier);
    Q_INVOKABLE void revealPlugin(const QString& identifier);
    Q_INVOKABLE void copyLocation(const QString& identifier);
    Q_INVOKABLE void copyIdentifier(const QString& identifier);
    // Asks first; only a confirmation uninstalls.
    Q_INVOKABLE void requestUninstall(const QString& identifier, QWindow* window);
    // The folder chosen in the install dialog.
    Q_INVOKABLE void installLocal(const QUrl& folder);

    // Client rows.
    Q_INVOKABLE bool isClientEnabled(const QString& stableID) const;
    Q_INVOKABLE void setClientEnabled(const QString& stableID, bool enabled);
    Q_INVOKABLE void openClientSettings(const QString& stableID);
    Q_INVOKABLE void revealClient(const QString& stableID);
    Q_INVOKABLE void copyClientIdentifier(const QString& stableID);
    Q_INVOKABLE void dismissClientActivities(const QString& stableID);

signals:
    void rowsChanged();
    void saveProblemChanged();

private:
    void rebuild();
    void setSaveProblem(const QString& problem);
    const HalvanaInstalledJSONPlugin* installed(const QString& identifier) const;

    Services m_services;
    Platform::DefaultsStore& m_defaults;
    QVariantList m_installedRows;
    QVariantList m_clientRows;
    QString m_saveProblem;
};
