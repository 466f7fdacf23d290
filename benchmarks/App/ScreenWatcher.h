#pragma once

#include <QRect>

#include <chrono>
#include <optional>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace AppBenchmark {

// Reads an area of the X screen (as the user sees it) through a connection of its own.
class ScreenWatcher {
public:
    ScreenWatcher()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            throw std::runtime_error("no X display");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~ScreenWatcher() { xcb_disconnect(m_connection); }
    ScreenWatcher(const ScreenWatcher&) = delete;
    ScreenWatcher& operator=(const ScreenWatcher&) = delete;

    // A hash of the area's pixels (FNV-1a).
    std::uint64_t sample(const QRect& area)
    {
        const std::vector<std::uint8_t> data = pixels(area);
        std::uint64_t hash = 1469598103934665603ull;
        for (std::uint8_t byte : data)
            hash = (hash ^ byte) * 1099511628211ull;
        return hash;
    }

    // The area's pixels as the screen holds them (32 bits each at depth 24).
    std::vector<std::uint8_t> pixels(const QRect& area)
    {
        auto cookie = xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(area.x()),
                                    std::int16_t(area.y()), std::uint16_t(area.width()), std::uint16_t(area.height()),
                                    ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection, cookie, nullptr);
        if (!reply)
            return {};
        const std::uint8_t* data = xcb_get_image_data(reply);
        std::vector<std::uint8_t> bytes(data, data + xcb_get_image_data_length(reply));
        free(reply);
        return bytes;
    }

    // Where two grabs of `band` differ (root coordinates), empty when they do not.
    static QRect difference(const QRect& band, const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
    {
        if (a.size() != b.size() || band.isEmpty())
            return {};
        const std::size_t stride = a.size() / std::size_t(band.height());
        const std::size_t bytesPerPixel = stride / std::size_t(band.width());
        QRect changed;
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x) {
                const std::size_t at = std::size_t(y) * stride + std::size_t(x) * bytesPerPixel;
                if (std::memcmp(a.data() + at, b.data() + at, bytesPerPixel) != 0)
                    changed |= QRect(band.x() + x, band.y() + y, 1, 1);
            }
        return changed;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

// Where an update shows on the screen as a user sees it: `show(k)` puts look
// k (0 or 1) on screen and `settle()` waits until it is drawn; the pixels of
// `band` that differ between the looks, a little grown, or empty when none do.
template <class Show, class Settle>
QRect locateChange(ScreenWatcher& watcher, const QRect& band, Show&& show, Settle&& settle)
{
    QRect found;
    std::vector<std::uint8_t> previous;
    for (int k = 0; k < 5; ++k) {
        show(k % 2);
        settle();
        std::vector<std::uint8_t> now = watcher.pixels(band);
        if (!previous.empty())
            found |= ScreenWatcher::difference(band, previous, now);
        previous = std::move(now);
    }
    return found.isEmpty() ? found : found.adjusted(-4, -4, 4, 4).intersected(band);
}

// How long after `sent` the pixels of `area` first differ from `before`
// (watched flat out), or none within `limit`.
inline std::optional<std::chrono::steady_clock::duration> timeUntilChange(ScreenWatcher& watcher, const QRect& area,
    std::uint64_t before, std::chrono::steady_clock::time_point sent, std::chrono::milliseconds limit)
{
    while (std::chrono::steady_clock::now() - sent < limit)
        if (watcher.sample(area) != before)
            return std::chrono::steady_clock::now() - sent;
    return std::nullopt;
}

} // namespace AppBenchmark
