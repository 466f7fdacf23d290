#pragma once

// The surface drawn by its QML module in a test window, over the shared
// surface world, with the plug-in views' services installed once on the test
// binary's engine as the application installs them.

#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "tests/Halvana_Tessaro/NotchSurface/SurfaceFixture.h"
#include "tests/support/QmlTestSupport.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace SurfaceTesting {

// What the plug-in views of this binary's engine read: the manager's
// records; taps go where a test says.
inline HalvanaJSONPluginRendererServices& rendererServices()
{
    static HalvanaJSONPluginRendererServices* services = [] {
        auto* s = new HalvanaJSONPluginRendererServices(HalvanaTest::installedMainScheduler());
        s->attach(notchTestRuntime().manager());
        s->setNotch(&notchTestRuntime().notch());
        HalvanaJSONPluginRendererServices::install(HalvanaTest::engine(), *s);
        TessaroAnimationClock::install(HalvanaTest::engine(), notchTestAnimationClock());
        return s;
    }();
    return *services;
}

template <typename Base>
class SurfaceQmlFixture : public SurfaceWorld<Base> {
protected:
    std::unique_ptr<HalvanaTest::TestWindow> view;

    // The model and the state, the animation clock driven by the test, and
    // `screen` the only one there is.
    void setUpSurface(const Platform::ScreenInfo& screen)
    {
        Platform::DefaultsStore::setStandardForTesting(&this->defaults);
        rendererServices();
        notchTestAnimationClock().setManual(true);
        this->screens.list = {screen};
        this->model = makeNotchModelOverTestRuntime();
        this->scheduler.runReady();
        this->state = std::make_unique<TessaroNotchSurfaceState>(surfaceServices(*this->model));
    }
    void TearDown() override
    {
        view.reset();
        this->state.reset();
        this->model.reset();
        notchTestAnimationClock().setManual(false);
        Platform::DefaultsStore::setStandardForTesting(nullptr);
    }
    void place(const Platform::ScreenInfo& screen)
    {
        this->model->applyScreen(screen);
        this->state->setScreen(screen);
        notchTestAnimationClock().settle();
    }
    // The surface as its module serves it, so that its loaders find the plug-in views.
    void showSurface()
    {
        view = HalvanaTest::show("import Tessaro.NotchSurface\nTessaroNotchSurface {}\n", QSize(TessaroDesignSizes::panelWidth, TessaroDesignSizes::panelHeight),
                                 {{QStringLiteral("surface"), QVariant::fromValue(this->state.get())}});
        ASSERT_TRUE(view);
    }
};

} // namespace SurfaceTesting
