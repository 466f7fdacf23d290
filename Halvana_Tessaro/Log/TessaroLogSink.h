#pragma once

#include <memory>
#include <string_view>

// Where the application's log lines go. Classes log through the free
// functions below; the start-up installs the one sink that writes the console
// and the log file (`TessaroStandardLogSink` in Logi.h), tests install one
// that records. The standard sink writes every line to the log file, console
// lines also to standard output. With none installed, console lines go to
// standard output and file lines nowhere, so a test never writes the user's log.
enum class TessaroLogTarget { console, file, consoleAndFile };

class TessaroLogSink {
public:
    virtual ~TessaroLogSink() = default;
    // Called on the logging thread; any thread may log.
    virtual void write(TessaroLogTarget target, std::string_view line) = 0;
};

// Sends `line` to the installed sink.
void tessaroLog(TessaroLogTarget target, std::string_view line);

// Makes `sink` the process's sink while it lives; the one before comes back
// when it ends. A line being written while it ends still finds its sink.
class TessaroLogSinkInstallation {
public:
    explicit TessaroLogSinkInstallation(std::shared_ptr<TessaroLogSink> sink);
    ~TessaroLogSinkInstallation();
    TessaroLogSinkInstallation(const TessaroLogSinkInstallation&) = delete;
    TessaroLogSinkInstallation& operator=(const TessaroLogSinkInstallation&) = delete;

    // The sink lines go to now (none: the default above).
    static std::shared_ptr<TessaroLogSink> current();

private:
    std::shared_ptr<TessaroLogSink> m_previous;
};
