/*
 * Sends each log line to the one sink installed for the process, kept in a slot that sinkMutex
 * guards. Installations nest by remembering the sink they displaced, so they must end in reverse
 * order of creation.
 */
#include "Halvana_Tessaro/Log/TessaroLogSink.h"

#include "Halvana_Tessaro/Log/Logi.h"

#include <mutex>
#include <utility>

namespace {
std::mutex sinkMutex;
// Never torn down: a thread that logs while the process exits still finds it.
std::shared_ptr<TessaroLogSink>& installedSink()
{
    static auto* sink = new std::shared_ptr<TessaroLogSink>;
    return *sink;
}
} // namespace

void tessaroLog(TessaroLogTarget target, std::string_view line)
{
    if (const auto sink = TessaroLogSinkInstallation::current())
        sink->write(target, line);
    else if (target != TessaroLogTarget::file)
        consoleLine(line);
}

TessaroLogSinkInstallation::TessaroLogSinkInstallation(std::shared_ptr<TessaroLogSink> sink)
{
    std::lock_guard lock(sinkMutex);
    m_previous = std::exchange(installedSink(), std::move(sink));
}

TessaroLogSinkInstallation::~TessaroLogSinkInstallation()
{
    // Declared outside the locked block so that a last reference is released after the mutex is: a
    // sink whose destructor logs would otherwise lock sinkMutex twice.
    std::shared_ptr<TessaroLogSink> ending;
    {
        std::lock_guard lock(sinkMutex);
        ending = std::exchange(installedSink(), std::move(m_previous));
    }
}

std::shared_ptr<TessaroLogSink> TessaroLogSinkInstallation::current()
{
    std::lock_guard lock(sinkMutex);
    return installedSink();
}
