#pragma once

// What the surface tests share: the notch model and its surface state over
// the tests' plug-in runtime, with private defaults, a manual main queue and
// fake screens.

#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Interfaces/ScreenInfo.h"
#include "tests/Halvana_Tessaro/NotchSurface/SurfaceTestServices.h"

#include <QTemporaryDir>

#include <memory>

namespace SurfaceTesting {

// A built-in screen with a notch, under a 32-point menu bar.
inline Platform::ScreenInfo builtInScreen(double width = 1920, double height = 1080)
{
    Platform::ScreenInfo s;
    s.connectorName = "eDP-1";
    s.frame = {0, 0, width, height};
    s.visibleFrame = {0, 0, width, height - 32};
    s.displayNumber = 1;
    s.isBuiltIn = true;
    s.physicalWidthMM = 300;
    return s;
}

inline Platform::ScreenInfo externalScreen()
{
    Platform::ScreenInfo s = builtInScreen();
    s.connectorName = "HDMI-1";
    s.displayNumber = 2;
    s.isBuiltIn = false;
    s.visibleFrame = {0, 0, 1920, 1056};
    return s;
}

// The members a surface test builds its model and state in; `Base` is the
// test's own GoogleTest base.
template <typename Base>
class SurfaceWorld : public Base {
protected:
    QTemporaryDir dir;
    Platform::DefaultsStore defaults{dir.filePath(QStringLiteral("d.conf"))};
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scoped{scheduler};
    Platform::FakeScreenProvider screens;
    Platform::ScopedScreenProvider scopedScreens{screens};
    std::unique_ptr<TessaroNotchModel> model;
    std::unique_ptr<TessaroNotchSurfaceState> state;
};

} // namespace SurfaceTesting
