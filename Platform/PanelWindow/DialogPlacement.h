#pragma once

#include <QPoint>
#include <QSize>

class QWindow;

namespace Platform {

// Where an alert or a dialog opens: in front of the window it belongs to.
namespace DialogPlacement {

// The window a dialog without a named owner belongs to: the window with the
// keyboard focus, else the modal window; null when neither is shown.
QWindow* currentOwner();

// Whether a dialog of `owner` must stay on top too: a window manager keeps a
// dialog that does not under an owner that does.
bool floatsWith(const QWindow* owner);

// The top-left corner of a dialog `size` large centred on `owner` (on the
// primary screen without one), kept inside that screen's free area.
QPoint centredOrigin(const QWindow* owner, QSize size);

// Before the dialog is shown: transient for `owner`, on top when the owner
// is, and centred on it. `size` is the dialog's size when its window does
// not know it yet.
void place(QWindow& dialog, QWindow* owner, QSize size = {});

// The one way every window of the application opens, and opens again: in
// front of `over`, the window it was opened over (null: over none). Each
// floats, as the settings window does, since a window manager keeps a window
// that does not under one that does; it is then raised and given the
// keyboard. A dialog not yet shown is placed for `over` first (place()); a
// window of its own keeps the place it was given and is no transient of
// `over`, so that it outlives it.
enum class Role { window, dialog };
void open(QWindow& window, QWindow* over, Role role = Role::window, QSize size = {});

} // namespace DialogPlacement
} // namespace Platform
