#pragma once

#include "Halvana_Tessaro/Notch/TessaroNotchContentState.h"
#include "Halvana_Tessaro/Notch/TessaroNotchSettings.h"

#include <QObject>
#include <QProperty>

#include <functional>

// The notch's four user choices, kept in the user defaults. Every assignment
// is written back and runs its hook, changed or not; the signals tell changes.
class TessaroNotchPreferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(TessaroNotchTypes::TessaroNotchGlassStyle glassStyle READ glassStyle WRITE setGlassStyle NOTIFY glassStyleChanged)
    Q_PROPERTY(bool isPillEnabledOnExternalDisplays READ isPillEnabledOnExternalDisplays WRITE setIsPillEnabledOnExternalDisplays NOTIFY isPillEnabledOnExternalDisplaysChanged)
    Q_PROPERTY(bool opensMusicLakeOnHover READ opensMusicLakeOnHover WRITE setOpensMusicLakeOnHover NOTIFY opensMusicLakeOnHoverChanged)
    Q_PROPERTY(bool isMusicLiveActivityEnabled READ isMusicLiveActivityEnabled WRITE setIsMusicLiveActivityEnabled NOTIFY isMusicLiveActivityEnabledChanged)

public:
    struct Hooks {
        // After each assignment of the pill setting.
        std::function<void()> pillSettingDidChange;
        // After each assignment of the music live-activity setting.
        std::function<void()> musicSettingDidChange;
    };

    explicit TessaroNotchPreferences(Platform::DefaultsStore& defaults, QObject* parent = nullptr)
        : QObject(parent), m_store(defaults)
    {
    }
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Applies what is stored (and writes it back); an absent key keeps the
    // default and writes nothing.
    void restore();

    TessaroNotchGlassStyle glassStyle() const { return m_glassStyle; }
    void setGlassStyle(TessaroNotchGlassStyle style);
    Q_INVOKABLE void persistGlassStyle();
    bool isPillEnabledOnExternalDisplays() const { return m_isPillEnabledOnExternalDisplays; }
    void setIsPillEnabledOnExternalDisplays(bool enabled);
    bool opensMusicLakeOnHover() const { return m_opensMusicLakeOnHover; }
    void setOpensMusicLakeOnHover(bool enabled);
    bool isMusicLiveActivityEnabled() const { return m_isMusicLiveActivityEnabled; }
    void setIsMusicLiveActivityEnabled(bool enabled);

signals:
    void glassStyleChanged();
    void isPillEnabledOnExternalDisplaysChanged();
    void opensMusicLakeOnHoverChanged();
    void isMusicLiveActivityEnabledChanged();

private:
    TessaroNotchSettings m_store;
    Hooks m_hooks;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchPreferences, TessaroNotchGlassStyle, m_glassStyle,
                                         TessaroNotchGlassStyle::black, &TessaroNotchPreferences::glassStyleChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchPreferences, bool, m_isPillEnabledOnExternalDisplays, true,
                                         &TessaroNotchPreferences::isPillEnabledOnExternalDisplaysChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchPreferences, bool, m_opensMusicLakeOnHover, false,
                                         &TessaroNotchPreferences::opensMusicLakeOnHoverChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchPreferences, bool, m_isMusicLiveActivityEnabled, true,
                                         &TessaroNotchPreferences::isMusicLiveActivityEnabledChanged)
};
