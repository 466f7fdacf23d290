#include "QmlTestSupport.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QUICK_BACKEND").isEmpty())
        qputenv("QT_QUICK_BACKEND", "rhi");
    auto* app = new QGuiApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    HalvanaTest::engine();
    const int result = RUN_ALL_TESTS();
    // The shared engine lives for the whole binary. Tearing the application
    // down under it now and then crashed in Qt's thread-data clean-up after
    // every test had passed, so the verdict is final here: leave without
    // the application's destructors.
    (void)app;
    std::fflush(nullptr);
    std::_Exit(result);
}
