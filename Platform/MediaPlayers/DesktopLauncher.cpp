/*
 * Finds installed desktop entries and starts one by its id. The default player is searched in two
 * passes, first the mimeapps.list files in order, then the installed entries themselves, and both
 * passes read files through one small parser of a single group. An id turns into a path in locate:
 * the first pass skips an id it cannot find, and launch refuses it. Nothing is kept between calls.
 */
#include "Platform/MediaPlayers/DesktopLauncher.h"

#include "Platform/Log/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace Platform {
namespace {

const QString audioType = QStringLiteral("audio/mpeg");

// The keys of one group of a desktop-entry style file (no locale variants).
QHash<QString, QString> groupOf(const QString& path, const QString& group)
{
    QHash<QString, QString> keys;
    QFile file(path);
    // A file that cannot be opened or is over 256 KiB looks to callers like one without the group.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 256 * 1024)
        return keys;
    bool inGroup = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other header ends the group, so the keys of an action's group never replace
            // those of the entry itself.
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the first '=' splits: `Exec=env A=1 mpv` gives the value `env A=1 mpv`. A key given
        // twice keeps its last value.
        if (inGroup && eq > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

QStringList listOf(const QString& value) { return value.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

// The mimeapps.list files in the order the desktop reads them.
QStringList mimeappsLists()
{
    // With XDG_CURRENT_DESKTOP "ubuntu:GNOME" each folder is asked for ubuntu-mimeapps.list,
    // gnome-mimeapps.list and mimeapps.list, in that order, before the next folder's turn.
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << d.toLower() + QStringLiteral("-mimeapps.list");
    desktops << QStringLiteral("mimeapps.list");
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + QStringLiteral("/applications");
    QStringList files;
    for (const QString& folder : folders)
        for (const QString& name : desktops)
            files << folder + QLatin1Char('/') + name;
    return files;
}

bool isAudioPlayer(const QString& path)
{
    const auto entry = groupOf(path, QStringLiteral("Desktop Entry"));
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application")
        || entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return false;
    const QStringList categories = listOf(entry.value(QStringLiteral("Categories")));
    return categories.contains(QStringLiteral("Audio")) && categories.contains(QStringLiteral("Player"))
        && listOf(entry.value(QStringLiteral("MimeType"))).contains(audioType);
}

} // namespace

QString DesktopLauncher::desktopDefaultAudioPlayer()
{
    for (const QString& list : mimeappsLists()) {
        for (const QString& id : listOf(groupOf(list, QStringLiteral("Default Applications")).value(audioType)))
            if (!locate(id).isEmpty())
                return id;
    }
    // Ids in sorted order; a folder earlier in the search path hides a later one's entry of the same id.
    QMap<QString, QString> entries;
    // The folders come highest priority first, so they are walked backwards: insert overwrites,
    // and the user's entry, inserted last, wins. If that one is Hidden, the system's entry of the
    // same id stays out too.
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder)
        for (const QString& name : QDir(*folder).entryList({QStringLiteral("*.desktop")}, QDir::Files))
            entries.insert(name, QDir(*folder).filePath(name));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (isAudioPlayer(it.value()))
            return it.key();
    return {};
}

QString DesktopLauncher::locate(const QString& desktopEntryId)
{
    // An id is a bare file name; a slash, as in `../x.desktop`, could lead out of the applications
    // folders.
    if (desktopEntryId.isEmpty() || desktopEntryId.contains(QLatin1Char('/')) || desktopEntryId.startsWith(QLatin1Char('.')))
        return {};
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopEntryId);
}

bool GioDesktopLauncher::launch(const QString& desktopEntryId)
{
    const QString path = locate(desktopEntryId);
    if (path.isEmpty()) {
        Platform::logLine("[MusicObserver] cannot open player, no desktop entry " + desktopEntryId.toStdString());
        return false;
    }
    // A player prints what it likes: none of it is the application's.
    QProcess gio;
    gio.setProgram(QStringLiteral("gio"));
    gio.setArguments({QStringLiteral("launch"), path});
    gio.setStandardInputFile(QProcess::nullDevice());
    gio.setStandardOutputFile(QProcess::nullDevice());
    gio.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the player outlives this object and the application. True means that gio
    // started; its exit code is not seen here.
    return gio.startDetached();
}

} // namespace Platform
