#pragma once

#include "Platform/FileWatch/FileWatch.h"

namespace Platform {

// The test double: keeps the watched set and reports a change when told.
class ManualFileWatch final : public FileWatch {
public:
    void watch(const std::vector<std::string>& paths) override { m_paths = paths; }
    void setOnChange(std::function<void()> onChange) override { m_onChange = std::move(onChange); }

    const std::vector<std::string>& paths() const { return m_paths; }
    void change()
    {
        if (auto handler = m_onChange)
            handler();
    }

private:
    std::vector<std::string> m_paths;
    std::function<void()> m_onChange;
};

} // namespace Platform
