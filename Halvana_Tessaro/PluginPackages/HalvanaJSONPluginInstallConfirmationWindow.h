#pragma once

#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackagePresenter.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <QQuickWindow>

class QQmlEngine;
namespace Platform {
class MemoryRelease;
class SessionBus;
}

// The content of one confirmation, as the window's QML binds it.
class HalvanaJSONPluginInstallConfirmationView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the install confirmation window")
    Q_PROPERTY(QString pluginName READ pluginName CONSTANT)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    Q_PROPERTY(QString developerLine READ developerLine CONSTANT)
    Q_PROPERTY(QString identifier READ identifier CONSTANT)
    Q_PROPERTY(QString folder READ folder CONSTANT)
    Q_PROPERTY(QString prompt READ prompt CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(QString actionTitle READ actionTitle CONSTANT)
    Q_PROPERTY(bool cancelIsDefault READ cancelIsDefault CONSTANT)
    Q_PROPERTY(bool hasIconImage READ hasIconImage CONSTANT)
    Q_PROPERTY(QUrl iconImageSource READ iconImageSource CONSTANT)
    Q_PROPERTY(double iconSize READ iconSize CONSTANT)
    Q_PROPERTY(double iconCornerRadius READ iconCornerRadius CONSTANT)
    Q_PROPERTY(double iconScale READ iconScale NOTIFY didTapInstallChanged)
    Q_PROPERTY(bool didTapInstall READ didTapInstall NOTIFY didTapInstallChanged)

public:
    HalvanaJSONPluginInstallConfirmationView(const HalvanaJSONPluginInstallConfirmationRequest& request,
                                             std::function<void()> confirmAction, std::function<void()> cancelAction,
                                             QObject* parent = nullptr);

    QString pluginName() const { return m_pluginName; }
    QString titleText() const { return m_actionTitle + " " + m_pluginName; }
    QString developerLine() const { return m_developerLine; }
    QString identifier() const { return m_identifier; }
    QString folder() const { return m_folder; }
    QString prompt() const { return m_prompt; }
    QString detail() const { return m_detail; }
    QString actionTitle() const { return m_actionTitle; }
    bool cancelIsDefault() const { return m_cancelIsDefault; }
    bool hasIconImage() const { return m_iconImageSource.isValid(); }
    QUrl iconImageSource() const { return m_iconImageSource; }
    double iconSize() const { return 88; }
    double iconCornerRadius() const { return std::max(5.0, 0.18 * iconSize()); }
    double iconScale() const { return m_didTapInstall ? 0.95 : 1.0; }
    bool didTapInstall() const { return m_didTapInstall; }

    // Developer and version trimmed: "D - V", else "D", else "V", else
    // nothing (the name has a line of its own); the developer name shown as
    // at most this many characters, and with the identifier after it when it
    // could pass for another's.
    static constexpr std::size_t maxDeveloperNameCharacters = 80;
    static std::string developerLineFor(const std::optional<std::string>& developer, const std::string& version,
                                        const std::string& identifier = {});

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

signals:
    void didTapInstallChanged();

private:
    QString m_pluginName, m_developerLine, m_identifier, m_folder, m_prompt, m_detail, m_actionTitle;
    QUrl m_iconImageSource;
    bool m_didTapInstall = false;
    bool m_cancelIsDefault = false;
    std::function<void()> m_confirmAction, m_cancelAction;
};

// Owns the one confirmation panel; exactly one answer per confirmation. The
// application's belongs to its process services and presents the package
// side's confirmations and alerts. Main thread only.
class HalvanaJSONPluginInstallConfirmationWindow : public QObject, public HalvanaJSONPluginPackagePresenter {
    Q_OBJECT

public:
    // Folders are shown through a file manager on `bus` (none: opened
    // directly), which outlives it.
    explicit HalvanaJSONPluginInstallConfirmationWindow(const Platform::SessionBus* bus = nullptr, QObject* parent = nullptr)
        : QObject(parent), m_bus(bus)
    {
    }
    // The engine that loads the panel and the alerts; without one a private engine is made.
    void setEngine(QQmlEngine* engine);
    // What the panel and the alerts held is given back through `release` (the
    // process's one) once they close; none: nothing is asked.
    void setMemoryRelease(Platform::MemoryRelease* release) { m_release = release; }

    void show(HalvanaJSONPluginInstallConfirmationRequest request);
    void cancel();
    void confirm(const std::function<void()>& action);
    void windowWillClose();
    // A package alert, made by the same engine as the panel.
    void presentAlert(const std::string& message, const std::optional<std::string>& informative) override;

    void presentConfirmation(HalvanaJSONPluginInstallConfirmationRequest request) override { show(std::move(request)); }
    void askUnsandboxedStart(HalvanaJSONPluginInstallConfirmationRequest request) override { show(std::move(request)); }
    void beep() override;
    void revealFolder(const std::filesystem::path& folder) override;

    bool didResolve() const { return m_didResolve; }
    QQuickWindow* window() const { return m_window; }
    HalvanaJSONPluginInstallConfirmationView* view() const { return m_view; }

    static constexpr QSize panelSize{380, 300};
    // The panel's origin centred on a screen's available area.
    static QPoint centeredOrigin(const QRect& available, const QSize& size);

private:
    QQmlEngine* engine();

    QQmlEngine* m_engine = nullptr;
    QPointer<QQuickWindow> m_window;
    QPointer<HalvanaJSONPluginInstallConfirmationView> m_view;
    std::function<void()> m_cancelAction;
    const Platform::SessionBus* m_bus = nullptr;
    Platform::MemoryRelease* m_release = nullptr;
    bool m_didResolve = false;
};

// A modal alert with one default button, in its own small window made by `engine`.
// What it held is given back through `release` once it closes.
void presentPackageAlert(QQmlEngine& engine, const std::string& message, const std::optional<std::string>& informative,
                         Platform::MemoryRelease* release = nullptr);
