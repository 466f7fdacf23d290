#pragma once

// The view models of the General, Music and About pages. They keep no state
// of their own: every value is the owner's, and every write goes to it. A
// stored switch is the owner's setting object itself, reached through
// `preferences` by its name in the table and bound through `value`.

#include "Halvana_Tessaro/Preferences/TessaroNotchPreferences.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsServices.h"
#include "Platform/Dispatch/OwnedTask.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

class TessaroMusicModel;
class TessaroSettingsAlerts;
namespace Platform {
class DefaultsStore;
}

// The sidebar: groups in order, each with its entries (name, symbol, colour).
class TessaroSettingsNavigationViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QVariantList groups READ groups CONSTANT)

public:
    using QObject::QObject;
    QVariantList groups() const;
    Q_INVOKABLE QString symbolUrl(const QString& entry) const;
};

class TessaroGeneralSettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QString glassStyleID READ glassStyleID WRITE setGlassStyleID NOTIFY glassStyleIDChanged)
    Q_PROPERTY(QColor notchStyleColor READ notchStyleColor NOTIFY glassStyleIDChanged)
    Q_PROPERTY(QVariantList notchStyleOptions READ notchStyleOptions CONSTANT)
    Q_PROPERTY(TessaroNotchPreferences* preferences READ preferences CONSTANT)
    Q_PROPERTY(QVariantList targetDisplayOptions READ targetDisplayOptions NOTIFY targetDisplayOptionsChanged)
    Q_PROPERTY(QString selectedScreenID READ selectedScreenID WRITE setSelectedScreenID NOTIFY selectedScreenIDChanged)

public:
    // Both outlive the page.
    TessaroGeneralSettingsViewModel(TessaroNotchPreferences& preferences, TessaroNotchController& controller,
                                    QObject* parent = nullptr);

    QString glassStyleID() const;
    // "black" or "liquidGlass"; any other id changes nothing.
    void setGlassStyleID(const QString& id);
    QColor notchStyleColor() const;
    QVariantList notchStyleOptions() const;
    TessaroNotchPreferences* preferences() const { return &m_preferences; }
    QVariantList targetDisplayOptions() const;
    QString selectedScreenID() const;
    void setSelectedScreenID(const QString& id);

signals:
    void glassStyleIDChanged();
    void targetDisplayOptionsChanged();
    void selectedScreenIDChanged();

private:
    TessaroNotchPreferences& m_preferences;
    TessaroNotchController& m_controller;
};

class TessaroMusicSettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(TessaroNotchPreferences* preferences READ preferences CONSTANT)
    Q_PROPERTY(QString musicSourceID READ musicSourceID WRITE setMusicSourceID NOTIFY musicSourceIDChanged)
    Q_PROPERTY(QVariantList musicSourceOptions READ musicSourceOptions CONSTANT)

public:
    // Both outlive the page.
    TessaroMusicSettingsViewModel(TessaroNotchPreferences& preferences, TessaroMusicModel& music,
                                  QObject* parent = nullptr);

    TessaroNotchPreferences* preferences() const { return &m_preferences; }
    QString musicSourceID() const;
    // A known id is handed to the music model once, also when it is the
    // current one (the model stores it and reads the players again); any
    // other id changes nothing.
    void setMusicSourceID(const QString& id);
    QVariantList musicSourceOptions() const;

signals:
    void musicSourceIDChanged();

private:
    TessaroNotchPreferences& m_preferences;
    TessaroMusicModel& m_music;
};

class TessaroAboutSettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString updateStatusText READ updateStatusText NOTIFY updateStatusChanged)
    Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates NOTIFY updateStatusChanged)
    // Grows with each check started: the gear turns once for each.
    Q_PROPERTY(int updateChecksStarted READ updateChecksStarted NOTIFY updateStatusChanged)
    Q_PROPERTY(bool hasFeedbackAddress READ hasFeedbackAddress CONSTANT)
    Q_PROPERTY(bool hasXProfile READ hasXProfile CONSTANT)
    Q_PROPERTY(bool hasChatInvite READ hasChatInvite CONSTANT)

public:
    // Settings whose values the maker fills in; an empty one hides its button.
    static constexpr const char* feedbackAddressKey = "HalvanaTessaro.feedbackMailAddress";
    static constexpr const char* xProfileKey = "HalvanaTessaro.xProfileURL";
    static constexpr const char* chatInviteKey = "HalvanaTessaro.chatInviteURL";

    // What the page works with; each outlives it. `defaults`: where those
    // settings are read and what a reset clears; `packages`: stopped before.
    struct Services {
        TessaroSettingsDesktop& desktop;
        TessaroSettingsAlerts& alerts;
        HalvanaJSONPluginPackageManager& packages;
        Platform::DefaultsStore& defaults;
        TessaroUpdateChecking& updates;
    };
    // How long a check's outcome stays in the row before "Check For Updates" returns.
    static constexpr double updateOutcomeSeconds = 1.5;
    explicit TessaroAboutSettingsViewModel(const Services& services, QObject* parent = nullptr);

    // The application version, "1.0" when it has none.
    QString versionText() const;
    // "Check For Updates", "Checking...", then the outcome for a while.
    QString updateStatusText() const { return m_updateStatusText; }
    bool isCheckingForUpdates() const { return m_isCheckingForUpdates; }
    int updateChecksStarted() const { return m_updateChecksStarted; }
    // A tap on the Updates row in `window`: one check at a time (a tap while
    // one runs is ignored); its alert opens in front of that window.
    Q_INVOKABLE void checkForUpdates(QWindow* window = nullptr);
    static constexpr const char* defaultFeedbackAddress = "feedback@halvana.app";
    bool hasFeedbackAddress() const { return !feedbackAddress().isEmpty(); }
    QString feedbackAddress() const;
    bool hasXProfile() const { return !setting(xProfileKey).isEmpty(); }
    bool hasChatInvite() const { return !setting(chatInviteKey).isEmpty(); }

    // The system line of the feedback mail and the copied text.
    static QString systemVersionText();
    QString versionInfoText() const;
    QUrl feedbackMailURL() const;

    Q_INVOKABLE void sendFeedback();
    Q_INVOKABLE void copyVersionInfo();
    Q_INVOKABLE void openXProfile();
    Q_INVOKABLE void openChatInvite();
    // Asks first; on confirmation stops the plug-in, clears the defaults and quits.
    Q_INVOKABLE void requestReset(QWindow* window);
    void reset();

signals:
    void updateStatusChanged();

private:
    QString setting(const char* key) const;
    void openSetting(const char* key);

    Services m_services;
    Platform::DefaultsStore& m_defaults;
    QString m_updateStatusText = QStringLiteral("Check For Updates");
    bool m_isCheckingForUpdates = false;
    int m_updateChecksStarted = 0;
    Platform::OwnedTask m_updateStatusReset;
};
