/*
 * Finds and draws two kinds of icon: symbols named by dotted words, and the icons of installed
 * applications. For a symbol, candidateBaseName turns the name into a file name, filePath looks
 * for that SVG in directory(), and render draws it in one colour or falls back to a drawn
 * placeholder. For an application, iconNameForExecutable searches the desktop entries for the
 * program and icon loads what the entry names. Results are not cached, so each call goes to the
 * disk again. The only changeable state of its own is the test overrides, kept under one mutex.
 */
#include "Platform/Symbols/SymbolCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTextStream>

#include <mutex>

namespace Platform {
namespace {

// Guards the three variables below. Readers return a copy made under the lock, so a later change
// of the override does not touch a value already handed out.
std::mutex overrideMutex;
QString directoryOverride;
QStringList folderOverride;
bool hasFolderOverride = false;

// Names whose icon in the set has another name or shape than the dotted rule gives.
const QHash<QString, QString>& symbolTable()
{
    // Looked up by the whole symbol name, before the word rule. It is needed where that rule would
    // miss: "doc.on.doc" would become "file-earmark-on-file-earmark", while the icon wanted here
    // is "files". Built on first use and not changed afterwards.
    static const QHash<QString, QString> table = {
        // The settings pages' symbols.
        {QStringLiteral("accessibility"), QStringLiteral("universal-access")},
        {QStringLiteral("airplay.audio"), QStringLiteral("cast")},
        {QStringLiteral("app.dashed"), QStringLiteral("app-indicator")},
        {QStringLiteral("arrow.up.forward.app"), QStringLiteral("box-arrow-up-right")},
        {QStringLiteral("arrowshape.right.fill"), QStringLiteral("arrow-right-square-fill")},
        {QStringLiteral("bolt.horizontal.circle.fill"), QStringLiteral("lightning-charge-fill")},
        {QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("chat-dots-fill")},
        {QStringLiteral("button.programmable"), QStringLiteral("ui-radios")},
        {QStringLiteral("button.roundedbottom.horizontal.fill"), QStringLiteral("square-fill")},
        {QStringLiteral("capsule.fill"), QStringLiteral("capsule")},
        {QStringLiteral("checklist"), QStringLiteral("card-checklist")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("files")},
        {QStringLiteral("doc.on.doc.fill"), QStringLiteral("files")},
        {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("broadcast")},
        {QStringLiteral("ellipsis.rectangle.fill"), QStringLiteral("menu-button-fill")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("exclamation-triangle")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("exclamation-triangle-fill")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-plus")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("gear-fill")},
        {QStringLiteral("list.bullet"), QStringLiteral("list-ul")},
        {QStringLiteral("list.bullet.below.rectangle"), QStringLiteral("list-nested")},
        {QStringLiteral("list.triangle"), QStringLiteral("list-ol")},
        {QStringLiteral("lock.shield"), QStringLiteral("shield-lock")},
        {QStringLiteral("lock.slash.fill"), QStringLiteral("slash-circle-fill")},
        {QStringLiteral("minus.circle"), QStringLiteral("dash-circle")},
        {QStringLiteral("number"), QStringLiteral("hash")},
        {QStringLiteral("paintbrush.pointed.fill"), QStringLiteral("brush-fill")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("person-circle")},
        {QStringLiteral("puzzlepiece.extension.fill"), QStringLiteral("puzzle-fill")},
        {QStringLiteral("puzzlepiece.fill"), QStringLiteral("puzzle-fill")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("question-circle")},
        {QStringLiteral("square.resize"), QStringLiteral("arrows-angle-expand")},
        {QStringLiteral("switch.2"), QStringLiteral("toggles")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("x-circle-fill")},
        {QStringLiteral("checkmark"), QStringLiteral("check-lg")},
        {QStringLiteral("xmark"), QStringLiteral("x-lg")},
        {QStringLiteral("exclamationmark"), QStringLiteral("exclamation-lg")},
        {QStringLiteral("questionmark"), QStringLiteral("question-lg")},
        {QStringLiteral("plus"), QStringLiteral("plus-lg")},
        {QStringLiteral("minus"), QStringLiteral("dash-lg")},
        {QStringLiteral("arrow.trianglehead.2.counterclockwise.rotate.90"), QStringLiteral("arrow-repeat")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("arrow-repeat")},
        {QStringLiteral("timer"), QStringLiteral("stopwatch")},
        {QStringLiteral("music.note"), QStringLiteral("music-note-beamed")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("volume-up-fill")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("volume-up")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("volume-mute-fill")},
        {QStringLiteral("forward.fill"), QStringLiteral("fast-forward-fill")},
        {QStringLiteral("backward.fill"), QStringLiteral("rewind-fill")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("skip-end-fill")},
        {QStringLiteral("backward.end.fill"), QStringLiteral("skip-start-fill")},
        {QStringLiteral("location.fill"), QStringLiteral("geo-alt-fill")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("send-fill")},
        {QStringLiteral("battery.100"), QStringLiteral("battery-full")},
        {QStringLiteral("ellipsis"), QStringLiteral("three-dots")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("box-arrow-up")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("person-circle")},
        {QStringLiteral("waveform"), QStringLiteral("soundwave")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("broadcast")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass-split")},
        {QStringLiteral("sparkles"), QStringLiteral("stars")},
        {QStringLiteral("flame.fill"), QStringLiteral("fire")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("patch-check-fill")},
        {QStringLiteral("terminal"), QStringLiteral("terminal")},
    };
    return table;
}

// Word-for-word renames applied to every dotted part before the dash rule.
const QHash<QString, QString>& wordTable()
{
    // Each key is a single part without dots, since the name has already been split when this is
    // read: "doc.fill" becomes "file-earmark-fill".
    static const QHash<QString, QString> table = {
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("exclamationmark"), QStringLiteral("exclamation")},
        {QStringLiteral("questionmark"), QStringLiteral("question")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("puzzlepiece"), QStringLiteral("puzzle")},
        {QStringLiteral("gearshape"), QStringLiteral("gear")},
        {QStringLiteral("doc"), QStringLiteral("file-earmark")},
        {QStringLiteral("bolt"), QStringLiteral("lightning")},
        {QStringLiteral("message"), QStringLiteral("chat")},
        {QStringLiteral("bubble"), QStringLiteral("chat")},
    };
    return table;
}

// The name becomes part of a file path, so only a-z, 0-9 and single inner dots pass. A slash, a
// capital letter, a dash or ".." is refused, which keeps the lookup inside the icon folder.
bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (QChar c : name) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('.');
        if (!ok)
            return false;
    }
    return !name.startsWith(QLatin1Char('.')) && !name.endsWith(QLatin1Char('.')) && !name.contains(QLatin1String(".."));
}

// SourceIn keeps the image's opacity and replaces its colour: a half-transparent black pixel
// becomes a half-transparent one in the given colour, and empty pixels stay empty.
QImage tinted(QImage image, const QColor& color)
{
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

// The first of these that is set wins: the test override, the environment variable, the system
// folder. The variable is read at each call, so a change takes effect at the next lookup.
QString SymbolCatalog::directory()
{
    {
        std::lock_guard lock(overrideMutex);
        if (!directoryOverride.isEmpty())
            return directoryOverride;
    }
    const QByteArray env = qgetenv("HALVANA_SYMBOLS_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral("/usr/share/bootstrap-icons/svg");
}

// An empty path removes the override.
void SymbolCatalog::setDirectoryForTesting(const QString& path)
{
    std::lock_guard lock(overrideMutex);
    directoryOverride = path;
}

// Gives the file name without folder or extension, or an empty string for a refused name; whether
// the file exists is left to filePath. "checkmark.circle.fill" is not in the symbol table, so its
// parts become "check", "circle" and "fill", joined to "check-circle-fill".
QString SymbolCatalog::candidateBaseName(const QString& symbolName)
{
    if (!isPlainName(symbolName))
        return {};
    const auto& table = symbolTable();
    if (auto it = table.find(symbolName); it != table.end())
        return *it;
    QStringList parts = symbolName.split(QLatin1Char('.'));
    const auto& words = wordTable();
    for (QString& part : parts)
        if (auto it = words.find(part); it != words.end())
            part = *it;
    return parts.join(QLatin1Char('-'));
}

// A refused name and a missing file give the same empty result, so callers cannot tell them apart.
std::optional<QString> SymbolCatalog::filePath(const QString& symbolName)
{
    const QString base = candidateBaseName(symbolName);
    if (base.isEmpty())
        return std::nullopt;
    const QString path = directory() + QLatin1Char('/') + base + QStringLiteral(".svg");
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

// A missing file and an SVG that cannot be read both end in the placeholder, so the caller gets an
// image of the asked size either way. The SVG's own colours are lost: only its opacity survives
// the tint.
QImage SymbolCatalog::render(const QString& symbolName, QSize size, const QColor& color)
{
    const auto path = filePath(symbolName);
    if (!path)
        return renderFallback(size, color);
    QSvgRenderer renderer(*path);
    if (!renderer.isValid())
        return renderFallback(size, color);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An SVG without a usable view box is treated as 16x16, as an empty box has no aspect ratio to
    // keep.
    QSizeF box = renderer.viewBoxF().size();
    if (box.isEmpty())
        box = QSizeF(16, 16);
    // The drawing is fitted and centred, not stretched. A 16x16 box in a 32x20 image is scaled to
    // 20x20 and starts at x = (32 - 20) / 2 = 6, y = 0.
    const QSizeF fitted = box.scaled(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - fitted.width()) / 2.0, (size.height() - fitted.height()) / 2.0, fitted.width(),
                        fitted.height());
    {
        // This painter ends with its block, before tinted opens another one on the image.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, target);
    }
    return tinted(std::move(image), color);
}

// Draws a dashed rounded square with a question mark, centred in the image. At 48x24, side is 24
// and pen 2, so the square starts at 14,2 and measures 20x20.
QImage SymbolCatalog::renderFallback(QSize size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(size.width(), size.height());
    const qreal pen = qMax<qreal>(1.0, side / 12.0);
    // A pen is drawn half on each side of the outline, so moving in by a whole pen width keeps the
    // stroke inside the image.
    const QRectF square((size.width() - side) / 2.0 + pen, (size.height() - side) / 2.0 + pen, side - 2 * pen, side - 2 * pen);
    QPen outline(color, pen, Qt::DashLine);
    painter.setPen(outline);
    painter.drawRoundedRect(square, side / 6.0, side / 6.0);
    QFont font;
    font.setBold(true);
    // A font needs a pixel size above 0, which very small images would not reach: a side of 1
    // gives int(0.6) = 0.
    font.setPixelSize(qMax(1, int(side * 0.6)));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(square, Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

// The order matters to iconNameForExecutable, where an earlier folder wins. The system folder is
// therefore added at the end, and only when the standard locations lack it.
QStringList AppIconLookup::applicationFolders()
{
    {
        std::lock_guard lock(overrideMutex);
        if (hasFolderOverride)
            return folderOverride;
    }
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    if (!folders.contains(QStringLiteral("/usr/share/applications")))
        folders << QStringLiteral("/usr/share/applications");
    return folders;
}

void AppIconLookup::setApplicationFoldersForTesting(const QStringList& folders)
{
    std::lock_guard lock(overrideMutex);
    folderOverride = folders;
    // An empty list restores the real folders; it does not stand for a system without any.
    hasFolderOverride = !folders.isEmpty();
}

namespace {
// A key the file lacks leaves its field empty. An empty exec or tryExec names no program, and an
// entry with an empty icon is passed over.
struct DesktopEntry {
    QString exec;
    QString tryExec;
    QString icon;
};

// Files over 256 KiB or that cannot be opened give an empty entry. If a key comes twice, the last
// value counts.
DesktopEntry readDesktopEntry(const QString& path)
{
    DesktopEntry entry;
    QFile file(path);
    if (file.size() > 256 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    QTextStream stream(&file);
    bool inMain = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as those for extra actions, can have an Exec and Icon of their
            // own, which would overwrite the main ones.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        // Cuts at the first '=', so a value may hold more of them: "Exec=viewer --mode=full" gives
        // "viewer --mode=full". Lines without a key are skipped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("TryExec"))
            entry.tryExec = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
    }
    return entry;
}

// Takes the program from a command line and drops its arguments. "viewer %U" gives "viewer"; a
// quoted path may hold spaces, so "/opt/My App/run" in quotes stays whole. With no closing quote,
// the rest of the line is taken.
QString programOf(const QString& exec)
{
    QString s = exec.trimmed();
    if (s.startsWith(QLatin1Char('"'))) {
        const int end = s.indexOf(QLatin1Char('"'), 1);
        return end > 0 ? s.mid(1, end - 1) : s.mid(1);
    }
    const int space = s.indexOf(QLatin1Char(' '));
    return space < 0 ? s : s.left(space);
}

// A program with a slash must be the same absolute path; symbolic links are not resolved. A bare
// name is compared with the file name only, so "viewer" matches /usr/bin/viewer as well as
// /opt/tools/viewer.
bool namesProgram(const QString& program, const QString& executablePath)
{
    if (program.isEmpty())
        return false;
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).absoluteFilePath() == QFileInfo(executablePath).absoluteFilePath();
    return program == QFileInfo(executablePath).fileName();
}
} // namespace

// An entry whose Exec or TryExec names the program is returned at once. A file merely called like
// it, such as viewer.desktop for /usr/bin/viewer, is remembered and returned only when no folder
// holds a better match.
std::optional<QString> AppIconLookup::iconNameForExecutable(const QString& executablePath)
{
    if (executablePath.isEmpty())
        return std::nullopt;
    const QString fileName = QFileInfo(executablePath).fileName();
    std::optional<QString> byFileName;
    for (const QString& folder : applicationFolders()) {
        QDir dir(folder);
        // Sorted by name, so that the same entry wins each time when several in a folder fit.
        const QStringList files = dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString& name : files) {
            const DesktopEntry entry = readDesktopEntry(dir.filePath(name));
            if (entry.icon.isEmpty())
                continue;
            if (namesProgram(programOf(entry.exec), executablePath) || namesProgram(entry.tryExec, executablePath))
                return entry.icon;
            if (!byFileName && name == fileName + QStringLiteral(".desktop"))
                byFileName = entry.icon;
        }
    }
    return byFileName;
}

std::optional<QImage> AppIconLookup::icon(const QString& executablePath, QSize size)
{
    const auto name = iconNameForExecutable(executablePath);
    if (!name)
        return std::nullopt;
    // An absolute path is loaded directly, and if that fails no theme is tried. The proportions
    // are kept, so a 64x32 image asked for at 32x32 comes out as 32x16.
    if (QFileInfo(*name).isAbsolute()) {
        QImage image(*name);
        if (image.isNull())
            return std::nullopt;
        return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Without a theme name fromTheme has no theme of its own to search. The name set here holds
    // for the whole application, not just this call.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon themed = QIcon::fromTheme(*name);
    if (themed.isNull()) {
        // Tried only when the theme has no such icon. The first existing file wins, so a PNG comes
        // before an SVG of the same name.
        for (const char* ext : {".png", ".svg", ".xpm"}) {
            const QString pixmap = QStringLiteral("/usr/share/pixmaps/") + *name + QLatin1String(ext);
            if (QFileInfo(pixmap).isFile()) {
                themed = QIcon(pixmap);
                break;
            }
        }
    }
    if (themed.isNull())
        return std::nullopt;
    // The pixmap may be smaller than asked, and it is null when the icon has nothing that can be
    // drawn. QPixmap also ties this path to the GUI thread.
    QImage image = themed.pixmap(size).toImage();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace Platform
