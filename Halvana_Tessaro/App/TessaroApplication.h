#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Runs the application: creates the Qt application object, performs the
// start-up order and enters the event loop. Returns the exit code.
int runTessaroApplication(int argc, char** argv);

// Of the files opened with the application, the first whose extension is
// "halvanaplugin" (any case); the rest are ignored.
std::optional<QString> firstPluginPackage(const QStringList& paths);
