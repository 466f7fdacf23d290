/*
 * Builds symbol image addresses through Platform::SymbolImageProvider, with the colour either
 * fixed to white or chosen by the caller.
 */
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsSymbols.h"

#include "Platform/Symbols/SymbolImageProvider.h"

QString TessaroSettingsSymbols::white(const QString& symbolName) const
{
    return Platform::SymbolImageProvider::symbolUrl(symbolName, Qt::white);
}

QString TessaroSettingsSymbols::tinted(const QString& symbolName, const QColor& color) const
{
    return Platform::SymbolImageProvider::symbolUrl(symbolName, color);
}
