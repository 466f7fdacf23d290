#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace Platform {

// The system symbol images of the platform the system was designed for, drawn
// here from the bootstrap-icons SVG set. Symbol names are the dotted names the
// plug-ins use ("play.fill"); each resolves, through the kit's symbol table,
// to one SVG file or to nothing.
class SymbolCatalog {
public:
    // The folder of the SVG files; HALVANA_SYMBOLS_DIR overrides the Debian path.
    static QString directory();
    static void setDirectoryForTesting(const QString& path);

    // The SVG file a symbol name resolves to, or none when the set has no such symbol.
    static std::optional<QString> filePath(const QString& symbolName);
    static bool contains(const QString& symbolName) { return filePath(symbolName).has_value(); }

    // The SVG base name (no folder, no ".svg") of a symbol name: the kit's
    // symbol table's icon, empty for a name the table lacks.
    static QString candidateBaseName(const QString& symbolName);

    // The symbol drawn in `color`, `size` pixels square (aspect kept, centred).
    // An unknown name draws the visible fallback: a dashed square with a
    // question mark, so a misspelled symbol never leaves an empty slot.
    static QImage render(const QString& symbolName, QSize size, const QColor& color);
    static QImage renderFallback(QSize size, const QColor& color);
};

// The icon of an application, found the desktop way: the .desktop file whose
// Exec program (or file name) matches the executable, then its Icon in the
// current icon theme. None when no desktop entry names the program or the
// theme has no such icon.
class AppIconLookup {
public:
    // Folders searched for .desktop files; tests override them.
    static QStringList applicationFolders();
    static void setApplicationFoldersForTesting(const QStringList& folders);

    // The Icon value of the desktop entry that launches `executablePath`.
    static std::optional<QString> iconNameForExecutable(const QString& executablePath);
    static std::optional<QImage> icon(const QString& executablePath, QSize size);
};

} // namespace Platform
