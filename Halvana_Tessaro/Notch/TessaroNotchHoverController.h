#pragma once

#include "Platform/Dispatch/OwnedTask.h"

#include <functional>
#include <optional>

// The timing of a hover: the open and close delays and the pointer
// containment check. The notch model decides what each one does.
class TessaroNotchHoverController {
public:
    static constexpr double openDelay = 0.08;
    static constexpr double closeDelay = 0.08;
    static constexpr double containmentInterval = 0.05;

    struct Hooks {
        std::function<void()> openDidFire;
        std::function<void()> closeDidFire;
        // Whether the notch still counts as hovered; the check stops when not.
        std::function<bool()> isHovering;
        // Whether the pointer is inside the visible notch; none when unknown.
        std::function<std::optional<bool>()> pointerInside;
        // The check found the pointer outside; it stops after this.
        std::function<void()> pointerLeft;
    };

    // The delays run on `scheduler`, which outlives it.
    TessaroNotchHoverController(Hooks hooks, Platform::Scheduler& scheduler);

    // Cancels the pending open, the pending close and the check, in that order.
    void cancel();
    // Each replaces (and cancels) the one of its kind before it.
    void scheduleOpen();
    void scheduleClose();
    void startContainmentCheck();

    bool hasPendingOpen() const { return m_open.isActive(); }
    bool hasPendingClose() const { return m_close.isActive(); }
    bool isCheckingContainment() const { return m_containment.isActive(); }

private:
    void containmentPass();

    Hooks m_hooks;
    Platform::OwnedTask m_open;
    Platform::OwnedTask m_close;
    Platform::OwnedTask m_containment;
};
