#pragma once

#include <functional>
#include <vector>

// Undoes the steps of an operation in reverse order unless it is committed:
// each step that changes something registers how to take it back.
class HalvanaJSONPluginRollback {
public:
    HalvanaJSONPluginRollback() = default;
    HalvanaJSONPluginRollback(const HalvanaJSONPluginRollback&) = delete;
    HalvanaJSONPluginRollback& operator=(const HalvanaJSONPluginRollback&) = delete;
    ~HalvanaJSONPluginRollback()
    {
        if (m_committed)
            return;
        for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) {
            try {
                (*it)();
            } catch (...) {
                // An undo that fails leaves the rest to run.
            }
        }
    }
    void onFailure(std::function<void()> undo) { m_undo.push_back(std::move(undo)); }
    void commit() { m_committed = true; }

private:
    std::vector<std::function<void()>> m_undo;
    bool m_committed = false;
};
