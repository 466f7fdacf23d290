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

} // namespace DialogPlacement
} // namespace Platform
