#pragma once

#include <QColor>
#include <QQuickImageProvider>
#include <QString>

namespace Platform {

// Serves symbols and application icons to QML Image items under the provider
// name "symbol". Views never build these addresses themselves: the C++ view
// models hand them out through symbolUrl() and appIconUrl().
//   image://symbol/s/<rrggbbaa>/<symbol name>
//   image://symbol/a/<hex of the UTF-8 executable path>
class SymbolImageProvider final : public QQuickImageProvider {
public:
    static constexpr const char* providerName = "symbol";

    SymbolImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QString symbolUrl(const QString& symbolName, const QColor& color);
    static QString appIconUrl(const QString& executablePath);
};

} // namespace Platform
