/*
 * Turns a QSocketNotifier's activations into handler calls until a one-way cancelled flag is set,
 * by cancel or by the destructor.
 */
#include "Platform/Dispatch/ReadSource.h"

#include <QSocketNotifier>

namespace Platform {

ReadSource::ReadSource(int fd, std::function<void()> onReadable, std::function<void()> onCancel)
    : m_fd(fd), m_onReadable(std::move(onReadable)), m_onCancel(std::move(onCancel)),
      m_notifier(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read))
{
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        if (!m_cancelled && m_onReadable)
            m_onReadable();
    });
}

ReadSource::~ReadSource() { cancel(); }

void ReadSource::cancel()
{
    if (m_cancelled)
        return;
    // Set before the handler runs, so a handler that destroys this source re-enters cancel through
    // the destructor and returns at once.
    m_cancelled = true;
    m_notifier->setEnabled(false);
    // The handler may destroy this source; take it out first.
    auto onCancel = std::move(m_onCancel);
    if (onCancel)
        onCancel();
}

} // namespace Platform
