#ifndef TNT_UTILS_LOG_H
#define TNT_UTILS_LOG_H

#include <utils/compiler.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utils {

class CString;

namespace io {

// Line-buffered text stream of the engine's log. Every engine stream writes to standard error;
// a line is written whole when endl or flush is streamed.
class UTILS_PUBLIC ostream {
public:
    ostream() noexcept;
    ~ostream();

    ostream& operator<<(short value) noexcept;
    ostream& operator<<(unsigned short value) noexcept;
    ostream& operator<<(int value) noexcept;
    ostream& operator<<(unsigned int value) noexcept;
    ostream& operator<<(long value) noexcept;
    ostream& operator<<(unsigned long value) noexcept;
    ostream& operator<<(long long value) noexcept;
    ostream& operator<<(unsigned long long value) noexcept;
    ostream& operator<<(float value) noexcept;
    ostream& operator<<(double value) noexcept;
    ostream& operator<<(bool value) noexcept;
    ostream& operator<<(char c) noexcept;
    ostream& operator<<(const void* value) noexcept;
    ostream& operator<<(const char* string) noexcept;
    ostream& operator<<(std::string const& s) noexcept;
    ostream& operator<<(std::string_view s) noexcept;
    ostream& operator<<(CString const& s) noexcept;
    ostream& operator<<(ostream& (*manipulator)(ostream&)) noexcept { return manipulator(*this); }

    ostream& flush() noexcept;

private:
    void append(std::string_view s) noexcept;
    void* mState;
};

UTILS_PUBLIC ostream& endl(ostream& s) noexcept;
UTILS_PUBLIC ostream& flush(ostream& s) noexcept;

} // namespace io

struct UTILS_PUBLIC Loggers {
    io::ostream& d; // debug
    io::ostream& e; // error
    io::ostream& w; // warning
    io::ostream& i; // information
    io::ostream& v; // verbose
};

extern UTILS_PUBLIC Loggers const slog;

} // namespace utils

#endif // TNT_UTILS_LOG_H
