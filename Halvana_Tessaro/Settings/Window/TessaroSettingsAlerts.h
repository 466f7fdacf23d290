#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
namespace Platform {
class MemoryRelease;
}

// One question with a destructive answer.
struct TessaroConfirmation {
    QString message;
    QString informativeText;
    QString destructiveTitle;
    QString cancelTitle = QStringLiteral("Cancel");
};

// What the alert window binds: its texts and its two answers.
class TessaroConfirmationView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings alerts")
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString informativeText READ informativeText CONSTANT)
    Q_PROPERTY(QString destructiveTitle READ destructiveTitle CONSTANT)
    Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)

public:
    TessaroConfirmationView(TessaroConfirmation confirmation, QObject* parent = nullptr)
        : QObject(parent), m_confirmation(std::move(confirmation))
    {
    }
    QString message() const { return m_confirmation.message; }
    QString informativeText() const { return m_confirmation.informativeText; }
    QString destructiveTitle() const { return m_confirmation.destructiveTitle; }
    QString cancelTitle() const { return m_confirmation.cancelTitle; }

    Q_INVOKABLE void confirm() { emit answered(true); }
    Q_INVOKABLE void cancel() { emit answered(false); }

signals:
    void answered(bool confirmed);

private:
    TessaroConfirmation m_confirmation;
};

// The settings window's alerts: one entry point that every destructive action
// goes through. The alert is our own window, transient for the window that
// asks (the focused one when none is named), in front of it and centred on it; Return, Enter and Escape cancel, and only a click (or Tab and Space)
// on the destructive button confirms. Main thread only.
class TessaroSettingsAlerts : public QObject {
    Q_OBJECT

public:
    // What a closed alert held is given back through `release` (the process's
    // one), which outlives it.
    TessaroSettingsAlerts(QQmlEngine& engine, Platform::MemoryRelease& release, QObject* parent = nullptr);
    ~TessaroSettingsAlerts() override;

    // Shows the alert and returns at once; `onConfirm` runs once, later, only
    // when the user confirms. A second question while one is open replaces it
    // (the first one counts as cancelled).
    void confirm(const TessaroConfirmation& confirmation, QWindow* transientParent, std::function<void()> onConfirm);

    // The alert on screen, if any.
    QQuickWindow* currentAlert() const { return m_alert; }

private:
    void dismiss();

    QQmlEngine& m_engine;
    Platform::MemoryRelease& m_release;
    QPointer<QQuickWindow> m_alert;
    std::function<void()> m_onConfirm;
};
