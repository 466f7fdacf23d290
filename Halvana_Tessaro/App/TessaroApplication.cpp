#include "Halvana_Tessaro/App/TessaroApplication.h"

#include <QApplication>

int runTessaroApplication(int argc, char** argv)
{
    // The notch panel is an X11 window; on Wayland it runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvana Tessaro"));
    QApplication::setOrganizationName(QStringLiteral("Halvana"));
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}
