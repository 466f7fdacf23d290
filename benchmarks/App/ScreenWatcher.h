#pragma once

#include <QRect>

#include <xcb/xcb.h>

#include <cstdint>
#include <stdexcept>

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
        auto cookie = xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(area.x()),
                                    std::int16_t(area.y()), std::uint16_t(area.width()), std::uint16_t(area.height()),
                                    ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection, cookie, nullptr);
        if (!reply)
            return 0;
        const std::uint8_t* data = xcb_get_image_data(reply);
        const int length = xcb_get_image_data_length(reply);
        std::uint64_t hash = 1469598103934665603ull;
        for (int i = 0; i < length; ++i)
            hash = (hash ^ data[i]) * 1099511628211ull;
        free(reply);
        return hash;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

} // namespace AppBenchmark
