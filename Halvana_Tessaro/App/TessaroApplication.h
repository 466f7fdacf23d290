#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>

class QCoreApplication;

// Runs the application: creates the Qt application object, performs the
// start-up order and enters the event loop. Returns the exit code.
int runTessaroApplication(int argc, char** argv);

// What `--help` or `--version` among the arguments asks to print before the
// program exits; none when neither is there.
std::optional<std::string> tessaroInformationRequest(const QStringList& arguments);

// What the program prints on standard error before it exits with status 2
// when an argument starting with "-" is no option it knows (or an option is
// used wrongly): the reason and the usage. None when the arguments are fine.
std::optional<std::string> tessaroUsageError(const QStringList& arguments);

// What a start without arguments prints while another instance runs.
inline constexpr const char* tessaroAlreadyRunningText =
    "Halvana Tessaro is already running: its notch is at the top centre of the screen.\n"
    "To quit it, right-click the notch and choose Quit.\n";

// Of the files opened with the application, the first whose extension is
// "halvanaplugin" (any case); the rest are ignored. Without one, the first
// file: its install is refused with the reason, so the user learns why.
std::optional<QString> pluginPackageToOpen(const QStringList& paths);

// SIGTERM and SIGINT end `app`'s event loop like the menu's quit; when the
// process still runs `deadline` later (the main thread busy, or the quit
// stuck), it ends at once with 128 + the signal.
void tessaroQuitOnTerminationSignals(QCoreApplication& app, std::chrono::milliseconds deadline);
inline constexpr std::chrono::milliseconds tessaroTerminationDeadline{1500};
