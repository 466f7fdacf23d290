#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionMetadataResolver.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsServices.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

// What the extension browser lists: every bundle of our extension point in
// the extension folders, each with its approval, which the user grants or
// withdraws here. Main thread; the disk is read off it.
class TessaroExtensionBrowserModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the extension browser")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY rowsChanged)

public:
    struct Entry {
        TessaroExtensionBundleCandidate candidate; // its path canonical
        bool isApproved = false;
        bool operator==(const Entry&) const = default;
    };

    // Both outlive the model.
    TessaroExtensionBrowserModel(TessaroExtensionHosting& hosting, TessaroSettingsDesktop& desktop, QObject* parent = nullptr);

    // Scans the folders again; only the newest scan applies.
    Q_INVOKABLE void refresh();
    // Grants or withdraws the approval of one row; the rows follow the store.
    Q_INVOKABLE void setApproved(int row, bool approved);

    const std::vector<Entry>& entries() const { return m_entries; }
    QVariantList rows() const;
    bool isScanning() const { return m_scanning; }

signals:
    void rowsChanged();

private:
    void apply(std::uint64_t generation, std::vector<Entry> entries);

    TessaroExtensionHosting& m_hosting;
    TessaroSettingsDesktop& m_desktop;
    std::vector<Entry> m_entries;
    std::uint64_t m_generation = 0;
    bool m_scanning = false;
};
