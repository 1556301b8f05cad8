/*
 * Buffers log text per thread and writes it to stderr when the stream is flushed. The operators
 * turn their value into text and pass it to append(), which adds it to the calling thread's
 * pending line; flush() writes that line out and forgets it. Nothing reaches stderr before a
 * flush, so a message normally ends with io::endl. The streams in slog have separate states, so
 * flushing one leaves text pending in the others.
 */
#include <utils/Log.h>

#include <utils/CString.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace utils {
namespace io {

namespace {
// One pending line per thread, so that lines of different threads never mix.
struct State {
    // Guards the map and the strings in it, for both appending and flushing.
    std::mutex lock;
    std::unordered_map<std::thread::id, std::string> lines;
};
State& state(void* p) noexcept { return *static_cast<State*>(p); }
} // namespace

ostream::ostream() noexcept : mState(new State) {}

ostream::~ostream() {
    flush();
    delete static_cast<State*>(mState);
}

void ostream::append(std::string_view s) noexcept {
    State& st = state(mState);
    std::lock_guard<std::mutex> lock(st.lock);
    // operator[] creates an empty line the first time a thread writes after a flush.
    st.lines[std::this_thread::get_id()].append(s.data(), s.size());
}

ostream& ostream::flush() noexcept {
    State& st = state(mState);
    std::lock_guard<std::mutex> lock(st.lock);
    auto const pos = st.lines.find(std::this_thread::get_id());
    // A thread with nothing pending has no entry, and flushing then does nothing.
    if (pos != st.lines.end()) {
        std::fwrite(pos->second.data(), 1, pos->second.size(), stderr);
        std::fflush(stderr);
        // Erasing the entry, not just clearing its text, keeps the map from collecting lines of
        // threads that have ended.
        st.lines.erase(pos);
    }
    return *this;
}

// The narrower integer types widen to long long or unsigned long long, so just those two overloads
// format digits.
ostream& ostream::operator<<(short value) noexcept { return *this << (long long)value; }
ostream& ostream::operator<<(unsigned short value) noexcept { return *this << (unsigned long long)value; }
ostream& ostream::operator<<(int value) noexcept { return *this << (long long)value; }
ostream& ostream::operator<<(unsigned int value) noexcept { return *this << (unsigned long long)value; }
ostream& ostream::operator<<(long value) noexcept { return *this << (long long)value; }
ostream& ostream::operator<<(unsigned long value) noexcept { return *this << (unsigned long long)value; }
ostream& ostream::operator<<(long long value) noexcept {
    append(std::to_string(value));
    return *this;
}
ostream& ostream::operator<<(unsigned long long value) noexcept {
    append(std::to_string(value));
    return *this;
}
ostream& ostream::operator<<(float value) noexcept { return *this << double(value); }
ostream& ostream::operator<<(double value) noexcept {
    char buffer[32];
    int const n = std::snprintf(buffer, sizeof(buffer), "%g", value);
    // snprintf returns a negative number on failure; that becomes an empty string instead of a
    // huge size_t.
    append(std::string_view(buffer, n > 0 ? size_t(n) : 0));
    return *this;
}
ostream& ostream::operator<<(bool value) noexcept {
    append(value ? "true" : "false");
    return *this;
}
ostream& ostream::operator<<(char c) noexcept {
    append(std::string_view(&c, 1));
    return *this;
}
ostream& ostream::operator<<(const void* value) noexcept {
    char buffer[32];
    int const n = std::snprintf(buffer, sizeof(buffer), "%p", value);
    append(std::string_view(buffer, n > 0 ? size_t(n) : 0));
    return *this;
}
ostream& ostream::operator<<(const char* string) noexcept {
    // A null pointer prints as "(null)", since building a string_view from null is undefined.
    append(string ? string : "(null)");
    return *this;
}
ostream& ostream::operator<<(std::string const& s) noexcept {
    append(s);
    return *this;
}
ostream& ostream::operator<<(std::string_view s) noexcept {
    append(s);
    return *this;
}
ostream& ostream::operator<<(CString const& s) noexcept {
    append(s.view());
    return *this;
}

ostream& endl(ostream& s) noexcept {
    // The newline joins the pending line first, so text and line end leave in a single fwrite.
    s << '\n';
    return s.flush();
}

ostream& flush(ostream& s) noexcept { return s.flush(); }

} // namespace io

namespace {
io::ostream& stream() {
    // Never destroyed: logging may happen from static destructors.
    return *new io::ostream();
}
} // namespace

Loggers const slog = {
    stream(),
    stream(),
    stream(),
    stream(),
    stream(),
};

} // namespace utils
