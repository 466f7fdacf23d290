/*
 * Shows a list of menu entries as a popup menu and hands the chosen entry's action ID to the
 * caller's callback; a presenter stored beforehand takes the whole call instead.
 */
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeMenu.h"

#include "Platform/Symbols/SymbolCatalog.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace HalvanaJSONPluginLakeMenu {
namespace {
Presenter& testingPresenter()
{
    // Built empty on first use, so the real menu opens until setForTesting stores something.
    static Presenter presenter;
    return presenter;
}
} // namespace

void present(const std::vector<LakeMenuEntry>& entries, QPoint globalPosition, std::function<void(const std::string&)> choose)
{
    if (testingPresenter()) {
        testingPresenter()(entries, globalPosition, std::move(choose));
        return;
    }
    // Widgets need a QApplication; without one, or with no entries, choose is never called.
    if (entries.empty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // On the heap with no parent, since popup() returns at once: closing the menu deletes it.
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("lakeContextMenu"));
    menu->setWindowTitle(QStringLiteral("Halvana Tessaro Lake Menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& entry : entries) {
        QAction* action = menu->addAction(entry.text);
        if (entry.symbol || entry.destructive) {
            // A destructive item wears a red symbol (menus here have no destructive style).
            const QColor color = entry.destructive ? QColor(0xff, 0x45, 0x3a) : menu->palette().color(QPalette::Text);
            const QImage image = Platform::SymbolCatalog::render(
                QString::fromStdString(entry.symbol.value_or("exclamationmark.triangle.fill")), QSize(32, 32), color);
            action->setIcon(QIcon(QPixmap::fromImage(image)));
        }
        action->setProperty("destructive", entry.destructive);
        const std::string actionID = entry.actionID;
        // Copies choose and the ID, because the entries may be gone by the time an item is picked.
        QObject::connect(action, &QAction::triggered, menu, [choose, actionID] { choose(actionID); });
    }
    menu->popup(globalPosition);
}

void setForTesting(Presenter presenter) { testingPresenter() = std::move(presenter); }
} // namespace HalvanaJSONPluginLakeMenu
