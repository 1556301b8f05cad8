/*
 * Wraps a callable behind one fixed signature, whatever its own type. The constructor copies or
 * moves it into a heap-allocated Model, and operator() reaches it through a virtual call on mImpl.
 * A default-constructed or moved-from object holds nothing, so operator bool must be tested before
 * a call.
 */
#ifndef TNT_UTILS_INVOCABLE_H
#define TNT_UTILS_INVOCABLE_H

#include <utils/compiler.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace utils {

template<typename Fn>
class Invocable;

// A move-only type-erased callable.
template<typename R, typename... Args>
class Invocable<R(Args...)> {
public:
    Invocable() noexcept = default;

    // Excluding Invocable itself stops a non-const lvalue from being wrapped in a second Invocable
    // instead of hitting the deleted copy constructor.
    template<typename Fn, typename = std::enable_if_t<
            !std::is_same_v<std::decay_t<Fn>, Invocable> &&
            std::is_invocable_r_v<R, std::decay_t<Fn>&, Args...>>>
    Invocable(Fn&& fn) : mImpl(new Model<std::decay_t<Fn>>(std::forward<Fn>(fn))) {}

    Invocable(Invocable&&) noexcept = default;
    Invocable& operator=(Invocable&&) noexcept = default;
    Invocable(Invocable const&) = delete;
    Invocable& operator=(Invocable const&) = delete;

    // Const covers only the pointer, so the callable may still change its own state.
    R operator()(Args... args) const { return mImpl->invoke(std::forward<Args>(args)...); }

    explicit operator bool() const noexcept { return mImpl != nullptr; }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual R invoke(Args... args) = 0;
    };
    template<typename Fn>
    struct Model final : Concept {
        template<typename F>
        explicit Model(F&& f) : fn(std::forward<F>(f)) {}
        R invoke(Args... args) override { return fn(std::forward<Args>(args)...); }
        Fn fn;
    };
    std::unique_ptr<Concept> mImpl;
};

} // namespace utils

#endif // TNT_UTILS_INVOCABLE_H
