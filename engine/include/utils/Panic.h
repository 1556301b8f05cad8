/*
 * Reports broken conditions by throwing a typed exception that carries function, file, line and
 * reason. The PANIC_ and ASSERT_ macros capture the call site and pass it with a printf-style
 * message to the static panic() of one of three concrete classes. Each of those has its own TPanic
 * instantiation as base, so a handler can catch one kind, or catch Panic for the three together.
 * The non-fatal macros call logNonFatal instead and yield false, leaving the caller to handle the
 * failure.
 */
#ifndef TNT_UTILS_PANIC_H
#define TNT_UTILS_PANIC_H

#include <utils/compiler.h>

#include <string>

namespace utils {

// Base of the engine's failures. Every panic logs what() to standard error before it is thrown.
class UTILS_PUBLIC Panic {
public:
    // There is no std::exception base here, so a handler for that type does not catch a Panic.
    virtual ~Panic() noexcept;

    // "<Type>\nin <function>:<line>\nin file <file>\nreason: <reason>"
    virtual const char* what() const noexcept = 0;
    virtual const char* getReason() const noexcept = 0;
    virtual const char* getFunction() const noexcept = 0;
    virtual const char* getFile() const noexcept = 0;
    virtual int getLine() const noexcept = 0;
    // No stack capture here; kept for the interface.
    virtual const char* getCallStack() const noexcept = 0;
    virtual void log() const noexcept = 0;
};

template<typename T>
class UTILS_PUBLIC TPanic : public Panic {
public:
    // A static member has no hidden this argument, so the format string is argument 4 and the
    // checked values start at 5.
    static void panic(char const* function, char const* file, int line, const char* format, ...)
            __attribute__((format(printf, 4, 5))) UTILS_NORETURN;
    // For a reason that is already built. A string literal picks the printf form above, because
    // that needs no conversion to std::string.
    static void panic(char const* function, char const* file, int line, std::string reason) UTILS_NORETURN;

    ~TPanic() noexcept override;

    const char* what() const noexcept override;
    const char* getReason() const noexcept override;
    const char* getFunction() const noexcept override;
    const char* getFile() const noexcept override;
    int getLine() const noexcept override;
    const char* getCallStack() const noexcept override;
    void log() const noexcept override;

protected:
    TPanic(char const* function, char const* file, int line, std::string reason);

private:
    void buildMessage();

    std::string mFile;
    std::string mFunction;
    int mLine = 0;
    std::string mReason;
    std::string mWhat;
};

class UTILS_PUBLIC PreconditionPanic : public TPanic<PreconditionPanic> {
    friend class TPanic<PreconditionPanic>;
    using TPanic<PreconditionPanic>::TPanic;
};

class UTILS_PUBLIC PostconditionPanic : public TPanic<PostconditionPanic> {
    friend class TPanic<PostconditionPanic>;
    using TPanic<PostconditionPanic>::TPanic;
};

class UTILS_PUBLIC ArithmeticPanic : public TPanic<ArithmeticPanic> {
    friend class TPanic<ArithmeticPanic>;
    using TPanic<ArithmeticPanic>::TPanic;
};

namespace details {
// Keeps the path from its "engine/" component on, so messages do not depend on the checkout.
const char* panicFile(const char* file) noexcept;
} // namespace details

} // namespace utils

#ifdef NDEBUG
#define PANIC_FILE(F) ""
#define PANIC_FUNCTION __func__
#else
#define PANIC_FILE(F) utils::details::panicFile(F)
// Gives the full signature, where __func__ in an NDEBUG build gives the bare name, so messages
// differ between builds.
#define PANIC_FUNCTION __PRETTY_FUNCTION__
#endif

// The ## drops the comma before an empty argument list, so a message without values still
// compiles.
#define PANIC_PRECONDITION(format, ...) \
    ::utils::PreconditionPanic::panic(PANIC_FUNCTION, PANIC_FILE(__FILE__), __LINE__, format, ##__VA_ARGS__)
#define PANIC_POSTCONDITION(format, ...) \
    ::utils::PostconditionPanic::panic(PANIC_FUNCTION, PANIC_FILE(__FILE__), __LINE__, format, ##__VA_ARGS__)
#define PANIC_ARITHMETIC(format, ...) \
    ::utils::ArithmeticPanic::panic(PANIC_FUNCTION, PANIC_FILE(__FILE__), __LINE__, format, ##__VA_ARGS__)

// Stays active under NDEBUG. cond is evaluated once, and the message arguments only when it is
// false, so they must not carry needed side effects.
#define ASSERT_PRECONDITION(cond, format, ...) \
    (!UTILS_UNLIKELY(!(cond)) ? (void)0 : PANIC_PRECONDITION(format, ##__VA_ARGS__))
#define ASSERT_POSTCONDITION(cond, format, ...) \
    (!UTILS_UNLIKELY(!(cond)) ? (void)0 : PANIC_POSTCONDITION(format, ##__VA_ARGS__))
#define ASSERT_ARITHMETIC(cond, format, ...) \
    (!UTILS_UNLIKELY(!(cond)) ? (void)0 : PANIC_ARITHMETIC(format, ##__VA_ARGS__))

// Non-fatal forms: no exception, the result of the test is returned.
#define ASSERT_PRECONDITION_NON_FATAL(cond, format, ...) \
    (!UTILS_UNLIKELY(!(cond)) ? true : (::utils::details::logNonFatal("utils::PreconditionPanic", \
            PANIC_FUNCTION, __LINE__, format, ##__VA_ARGS__), false))
// The comma expression logs first and then yields false, so the macro fits inside an if.
#define ASSERT_POSTCONDITION_NON_FATAL(cond, format, ...) \
    (!UTILS_UNLIKELY(!(cond)) ? true : (::utils::details::logNonFatal("utils::PostconditionPanic", \
            PANIC_FUNCTION, __LINE__, format, ##__VA_ARGS__), false))

namespace utils::details {
void logNonFatal(const char* type, const char* function, int line, const char* format, ...) noexcept
        __attribute__((format(printf, 4, 5)));
} // namespace utils::details

#endif // TNT_UTILS_PANIC_H
