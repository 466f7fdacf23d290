#pragma once

namespace Platform {

// The value of one character of the standard base64 alphabet, or -1 (padding
// and white space included). Header-only: the framework's validator reads it too.
constexpr int base64DigitValue(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace Platform
