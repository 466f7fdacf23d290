#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace HalvanaTest {

// Sets an environment variable for a scope's length; the old value (or its
// absence) comes back at the end.
struct ScopedVariable {
    std::string name;
    std::optional<std::string> saved;
    ScopedVariable(std::string n, const std::string& value) : name(std::move(n))
    {
        if (const char* old = std::getenv(name.c_str()))
            saved = old;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (saved)
            ::setenv(name.c_str(), saved->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
};

} // namespace HalvanaTest
