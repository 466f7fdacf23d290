/*
 * Keeps a cached list of the system's screens that several threads can read. Qt's screen signals
 * rebuild the cache, and a read on the GUI thread first compares a cheap fingerprint of the live
 * screens with the cached one, rebuilding when they differ. Reads on other threads do not touch Qt
 * and copy the cached list under the mutex. Start-up goes through an install function that parses
 * the notch overrides from the environment, reports unusable ones on stderr and makes one lasting
 * provider current.
 */
#include "Platform/Screens/QtScreenProvider.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Platform {
namespace {

Rect rectOf(const QRect& r) { return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

// Without an application object this is false, so reads then return the cached snapshot and leave
// Qt alone.
bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

QtScreenProvider::QtScreenProvider(std::vector<NotchOverride> overrides)
    : m_overrides(std::move(overrides)), m_context(std::make_unique<QObject>())
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Later screens must be watched as they appear; the loop below covers only those that
        // exist now.
        QObject::connect(app, &QGuiApplication::screenAdded, m_context.get(), [this](QScreen* s) {
            watch(s);
            refresh();
        });
        QObject::connect(app, &QGuiApplication::screenRemoved, m_context.get(), [this](QScreen*) { refresh(); });
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, m_context.get(), [this](QScreen*) { refresh(); });
        for (QScreen* s : QGuiApplication::screens())
            watch(s);
    }
    // Fills the first snapshot, so a read from another thread has a list before any signal fires.
    refresh();
}

// Defined here because destroying the unique_ptr needs the full QObject type, which the header
// only declares. m_context is the last member, so it goes first and cuts the signal connections
// before the mutex and snapshot are destroyed.
QtScreenProvider::~QtScreenProvider() = default;

void QtScreenProvider::watch(QScreen* screen)
{
    // Using m_context as receiver ties these connections to the provider's life, since the
    // provider itself is not a QObject.
    auto update = [this] { refresh(); };
    QObject::connect(screen, &QScreen::geometryChanged, m_context.get(), update);
    QObject::connect(screen, &QScreen::availableGeometryChanged, m_context.get(), update);
    QObject::connect(screen, &QScreen::physicalSizeChanged, m_context.get(), update);
}

RawScreen QtScreenProvider::rawScreen(const QScreen& screen)
{
    RawScreen raw;
    raw.connectorName = screen.name().toStdString();
    raw.manufacturer = screen.manufacturer().trimmed().toStdString();
    raw.model = screen.model().trimmed().toStdString();
    raw.serialNumber = screen.serialNumber().toStdString();
    raw.geometry = rectOf(screen.geometry());
    raw.availableGeometry = rectOf(screen.availableGeometry());
    raw.physicalWidthMM = screen.physicalSize().width();
    raw.physicalHeightMM = screen.physicalSize().height();
    return raw;
}

Rect QtScreenProvider::primaryQtGeometry()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? rectOf(primary->geometry()) : Rect{};
}

QScreen* QtScreenProvider::qtScreen(const ScreenInfo& screen)
{
    // Compares connector names as rawScreen reads them; the first match wins.
    for (QScreen* s : QGuiApplication::screens())
        if (s->name().toStdString() == screen.connectorName)
            return s;
    return nullptr;
}

// Entries are compared in order, so a mere reordering of screens counts as a change. Without a
// QGuiApplication the result is empty and equals that of an empty snapshot, so no refresh follows.
QtScreenProvider::Fingerprint QtScreenProvider::liveFingerprint()
{
    Fingerprint fingerprint;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return fingerprint;
    fingerprint.primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens())
        fingerprint.entries.push_back({s, s->name(), s->geometry(), s->availableGeometry(), s->physicalSize()});
    return fingerprint;
}

QtScreenProvider::Snapshot QtScreenProvider::readLive() const
{
    Snapshot snapshot;
    // Taken in the same pass as the list, so that the next comparison is against the state this
    // list was built from.
    snapshot.fingerprint = liveFingerprint();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return snapshot;
    const Rect origin = primaryQtGeometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
        // All screens share the primary's geometry as origin, which is why it is read once before
        // the loop.
        ScreenInfo info = makeScreenInfo(rawScreen(*s), origin, m_overrides);
        // Copied before the move below empties info; with no primary screen, main stays unset.
        if (s == primary)
            snapshot.main = info;
        snapshot.screens.push_back(std::move(info));
    }
    return snapshot;
}

void QtScreenProvider::refresh() const
{
    // Qt is read before the lock is taken, so other threads wait only for the swap and not for the
    // screen queries.
    Snapshot live = readLive();
    std::lock_guard lock(m_mutex);
    ++m_liveReads;
    m_snapshot = std::move(live);
}

void QtScreenProvider::refreshIfChanged() const
{
    // Only the main thread writes the snapshot, so reading it here unlocked is safe.
    if (liveFingerprint() != m_snapshot.fingerprint)
        refresh();
}

int QtScreenProvider::liveReads() const
{
    std::lock_guard lock(m_mutex);
    return m_liveReads;
}

std::vector<ScreenInfo> QtScreenProvider::screens() const
{
    if (onGuiThread())
        refreshIfChanged();
    // The lock comes after the refresh, which takes the same non-recursive mutex; holding it
    // earlier would deadlock. The list is returned as a copy, so later refreshes do not alter it.
    std::lock_guard lock(m_mutex);
    return m_snapshot.screens;
}

std::optional<ScreenInfo> QtScreenProvider::mainScreen() const
{
    if (onGuiThread())
        refreshIfChanged();
    std::lock_guard lock(m_mutex);
    return m_snapshot.main;
}

// For an override on "DP-9" when the only screen is "eDP-1", the line ends: no screen named
// "DP-9"; the screens are: "eDP-1". An override listed twice is named twice.
std::optional<std::string> unmatchedNotchOverridesLine(const std::vector<NotchOverride>& overrides,
                                                       const std::vector<std::string>& connectorNames)
{
    std::string unmatched;
    for (const NotchOverride& o : overrides) {
        if (std::find(connectorNames.begin(), connectorNames.end(), o.connectorName) == connectorNames.end())
            unmatched += " \"" + o.connectorName + "\"";
    }
    if (unmatched.empty())
        return std::nullopt;
    std::string line = std::string("[Halvana Tessaro][Display] ") + notchOverrideVariable + ": no screen named" +
                       unmatched + "; the screens are:";
    if (connectorNames.empty())
        line += " none";
    for (const std::string& name : connectorNames)
        line += " \"" + name + "\"";
    return line;
}

QtScreenProvider& installQtScreenProvider()
{
    // The static initialiser runs on the first call only, so the variable is read and its messages
    // are printed once.
    static QtScreenProvider* provider = [] {
        const char* text = std::getenv(notchOverrideVariable);
        NotchOverrideParse parse = parseNotchOverrides(text ? text : "");
        if (!parse.rejectedEntries.empty()) {
            std::string line = std::string("[Halvana Tessaro][Display] ") + notchOverrideVariable +
                               ": ignored entries (expected CONNECTOR:TOPINSET:NOTCHWIDTH[:builtin]):";
            for (const std::string& entry : parse.rejectedEntries)
                line += " \"" + entry + "\"";
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        std::vector<std::string> names;
        // Names are gathered straight from Qt because the provider does not exist yet; the check
        // also has to precede the move of the overrides into it.
        for (const QScreen* s : QGuiApplication::screens())
            names.push_back(s->name().toStdString());
        if (const auto line = unmatchedNotchOverridesLine(parse.overrides, names))
            std::fprintf(stderr, "%s\n", line->c_str());
        // Kept for the life of the process, like the screens it describes.
        return new QtScreenProvider(std::move(parse.overrides));
    }();
    // Outside the initialiser, so each call makes this provider current again, even if another was
    // set in between.
    ScreenProvider::setCurrent(provider);
    return *provider;
}

} // namespace Platform
