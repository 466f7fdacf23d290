#pragma once

#include "HalvanaKit/LiveActivity/HalvanaActivity.h"
#include "HalvanaKit/Simulators/HalvanaSimulatorTypes.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QSizeF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// An author's live activity as the simulators draw it: its configuration,
// its state, and the components of its compact, sneak-peek and extra views.
// Each view is created with a `context` (halvanaSimulatorContext).
class HalvanaSimulatorProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString activityID MEMBER m_activityID NOTIFY changed)
    Q_PROPERTY(HalvanaSimulatorTypes::Size size MEMBER m_size NOTIFY changed)
    Q_PROPERTY(bool supportsSneakPeek MEMBER m_supportsSneakPeek NOTIFY changed)
    // Empty: the size class's panel.
    Q_PROPERTY(QSizeF customPanelSize MEMBER m_customPanelSize NOTIFY changed)
    // Below 0: the screen's radius.
    Q_PROPERTY(double customPanelRadius MEMBER m_customPanelRadius NOTIFY changed)
    Q_PROPERTY(double leftSymbolExtraLeadingPadding MEMBER m_leftPadding NOTIFY changed)
    Q_PROPERTY(double rightAccessoryExtraTrailingPadding MEMBER m_rightPadding NOTIFY changed)
    Q_PROPERTY(QColor liquidGlassTextColor MEMBER m_liquidGlassTextColor NOTIFY changed)
    Q_PROPERTY(QVariantMap state MEMBER m_state NOTIFY changed)
    Q_PROPERTY(QQmlComponent* compact MEMBER m_compact NOTIFY changed)
    Q_PROPERTY(QQmlComponent* sneakPeek MEMBER m_sneakPeek NOTIFY changed)
    Q_PROPERTY(QQmlComponent* extra MEMBER m_extra NOTIFY changed)

public:
    explicit HalvanaSimulatorProvider(QObject* parent = nullptr);

    HalvanaLiveActivityConfiguration configuration() const;
    bool hasExtraContent() const { return m_extra != nullptr; }

signals:
    void changed();

private:
    QString m_activityID = QStringLiteral("simulated.activity");
    HalvanaSimulatorTypes::Size m_size = HalvanaSimulatorTypes::Size::normal;
    bool m_supportsSneakPeek = true;
    QSizeF m_customPanelSize;
    double m_customPanelRadius = -1;
    double m_leftPadding = 0;
    double m_rightPadding = 0;
    QColor m_liquidGlassTextColor = QColor::fromRgbF(1, 1, 1, 0.8f);
    QVariantMap m_state;
    QQmlComponent* m_compact = nullptr; // owned by the author's document
    QQmlComponent* m_sneakPeek = nullptr;
    QQmlComponent* m_extra = nullptr;
};

// Points `current` at `next`, `receiver`'s `onChange` following its changes
// (and no longer the old one's); false when `next` is already the current one.
template <typename Receiver, typename Slot>
bool followSimulatorProvider(QPointer<HalvanaSimulatorProvider>& current, HalvanaSimulatorProvider* next,
                             Receiver* receiver, Slot onChange)
{
    if (current == next)
        return false;
    if (current)
        QObject::disconnect(current, nullptr, receiver, nullptr);
    current = next;
    if (next)
        QObject::connect(next, &HalvanaSimulatorProvider::changed, receiver, onChange);
    return true;
}
