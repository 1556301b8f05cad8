/*
 * Formats failure messages, logs them and, for panics, throws them as typed exceptions. The
 * printf-style panic() formats its reason and hands it to the string overload, which builds the
 * exception, logs it through slog.e and throws it. logNonFatal() shares the formatting and the log
 * stream but returns to its caller.
 */
#include <utils/Panic.h>

#include <utils/Log.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <typeinfo>

namespace utils {

namespace {

// Formats in two passes: the first measures, the second writes. "code %d" with 42 measures 7, so 8
// characters are allocated for the text and its terminator, then trimmed to 7. An empty result or
// a formatting error gives an empty string.
std::string formatReason(const char* format, va_list args) {
    va_list copy;
    // The measuring pass consumes its va_list, so it works on a copy and leaves args for the
    // second pass.
    va_copy(copy, args);
    int const size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0) {
        return {};
    }
    std::string reason(size_t(size) + 1, '\0');
    std::vsnprintf(reason.data(), reason.size(), format, args);
    reason.resize(size_t(size));
    return reason;
}

template<typename T>
std::string typeName() {
    int status = 0;
    char* const demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : typeid(T).name();
    // __cxa_demangle allocates its result with malloc, so it is released with free, which accepts
    // null.
    std::free(demangled);
    return name;
}

} // namespace

namespace details {

const char* panicFile(const char* file) noexcept {
    if (!file) {
        return "";
    }
    const char* found = nullptr;
    // Keeps the last "engine/" that starts a path component: "/a/engine/src/x.cpp" becomes
    // "engine/src/x.cpp". In "/a/myengine/x.cpp" the match follows a 'y', so the whole path is
    // returned.
    for (const char* p = std::strstr(file, "engine/"); p; p = std::strstr(p + 1, "engine/")) {
        if (p == file || p[-1] == '/') {
            found = p;
        }
    }
    return found ? found : file;
}

void logNonFatal(const char* type, const char* function, int line, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    std::string const reason = formatReason(format, args);
    va_end(args);
    slog.e << type << "\nin " << (function ? function : "") << ":" << line << "\nreason: " << reason
           << io::endl;
}

} // namespace details

Panic::~Panic() noexcept = default;

template<typename T>
TPanic<T>::TPanic(char const* function, char const* file, int line, std::string reason)
        : mFile(file ? file : ""), mFunction(function ? function : ""), mLine(line),
          mReason(std::move(reason)) {
    buildMessage();
}

template<typename T>
TPanic<T>::~TPanic() noexcept = default;

template<typename T>
void TPanic<T>::buildMessage() {
    // Built once in the constructor, so what() can return a pointer without allocating.
    // typeName<T>() names the concrete panic type; that pointer lives as long as the exception
    // object.
    mWhat = typeName<T>() + "\nin " + mFunction + ":" + std::to_string(mLine) + "\nin file " + mFile
            + "\nreason: " + mReason;
}

template<typename T>
const char* TPanic<T>::what() const noexcept { return mWhat.c_str(); }
template<typename T>
const char* TPanic<T>::getReason() const noexcept { return mReason.c_str(); }
template<typename T>
const char* TPanic<T>::getFunction() const noexcept { return mFunction.c_str(); }
template<typename T>
const char* TPanic<T>::getFile() const noexcept { return mFile.c_str(); }
template<typename T>
int TPanic<T>::getLine() const noexcept { return mLine; }
template<typename T>
const char* TPanic<T>::getCallStack() const noexcept { return ""; }

template<typename T>
void TPanic<T>::log() const noexcept {
    slog.e << what() << io::endl;
}

template<typename T>
void TPanic<T>::panic(char const* function, char const* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string reason = formatReason(format, args);
    va_end(args);
    panic(function, file, line, std::move(reason));
}

template<typename T>
void TPanic<T>::panic(char const* function, char const* file, int line, std::string reason) {
    T e(function, file, line, std::move(reason));
    // Logging comes before the throw, so the message appears even if a handler swallows the
    // exception.
    e.log();
    throw e;
}

// The template members are defined in this source file, so other translation units can link only
// against the types instantiated here. A new panic type needs its own line.
template class TPanic<PreconditionPanic>;
template class TPanic<PostconditionPanic>;
template class TPanic<ArithmeticPanic>;

} // namespace utils
