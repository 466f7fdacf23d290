/*
 * Picks the window a dialog belongs to, centres the dialog on it and brings windows to the front.
 * open() takes its owner from the caller: a hidden dialog first goes through place(), which sets
 * parent, screen and position, and then every window is kept on top, shown, raised and activated.
 * No state is held between calls.
 */
#include "Platform/PanelWindow/DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace Platform::DialogPlacement {

namespace {

bool ownsDialogs(const QWindow* window)
{
    // Pop-up menus and tool tips close as the dialog opens; the notch panel is
    // a tool window that never takes the keyboard.
    return window && window->isVisible() && !(window->flags() & Qt::WindowDoesNotAcceptFocus) &&
           window->type() != Qt::Popup && window->type() != Qt::ToolTip;
}

} // namespace

QWindow* currentOwner()
{
    if (QWindow* focus = QGuiApplication::focusWindow(); ownsDialogs(focus))
        return focus;
    if (QWindow* modal = QGuiApplication::modalWindow(); ownsDialogs(modal))
        return modal;
    return nullptr;
}

bool floatsWith(const QWindow* owner) { return owner && (owner->flags() & Qt::WindowStaysOnTopHint); }

QPoint centredOrigin(const QWindow* owner, QSize size)
{
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect area = screen->availableGeometry();
    const QRect around = owner ? owner->frameGeometry() : area;
    // QRect's centre rounds down, hence the added point: an owner from x 100 to 899 gives 499 + 1
    // - 200 = 300 for a dialog 400 wide, 200 free on each side.
    QPoint origin = around.center() + QPoint(1, 1) - QPoint(size.width() / 2, size.height() / 2);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // forbids; a dialog wider than the area starts at its left edge.
    origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return origin;
}

void place(QWindow& dialog, QWindow* owner, QSize size)
{
    if (owner == &dialog)
        owner = nullptr;
    if (size.isEmpty())
        size = dialog.size();
    dialog.setTransientParent(owner);
    if (floatsWith(owner))
        dialog.setFlag(Qt::WindowStaysOnTopHint, true);
    if (owner && owner->screen())
        dialog.setScreen(owner->screen());
    dialog.setPosition(centredOrigin(owner, size));
}

void open(QWindow& window, QWindow* over, Role role, QSize size)
{
    if (role == Role::dialog && !window.isVisible())
        place(window, over, size);
    if (!(window.flags() & Qt::WindowStaysOnTopHint))
        window.setFlag(Qt::WindowStaysOnTopHint, true);
    window.show();
    window.raise();
    window.requestActivate();
}

} // namespace Platform::DialogPlacement
