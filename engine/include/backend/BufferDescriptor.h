#ifndef TNT_FILAMENT_BACKEND_BUFFERDESCRIPTOR_H
#define TNT_FILAMENT_BACKEND_BUFFERDESCRIPTOR_H

#include <utils/compiler.h>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace filament::backend {

// Where a release callback would be posted. The headless engine calls callbacks directly, on the
// thread that releases the buffer.
class UTILS_PUBLIC CallbackHandler {
public:
    using Callback = void (*)(void* user);
    virtual void post(void* user, Callback callback) = 0;
protected:
    virtual ~CallbackHandler();
};

// Bytes handed to the engine, with the callback that gives them back to their owner. Move-only;
// the callback runs when the descriptor is destroyed.
class UTILS_PUBLIC BufferDescriptor {
public:
    using Callback = void (*)(void* buffer, size_t size, void* user);

    BufferDescriptor() noexcept = default;

    ~BufferDescriptor() noexcept {
        if (mCallback) {
            mCallback(buffer, size, mUser);
        }
    }

    BufferDescriptor(const BufferDescriptor& rhs) = delete;
    BufferDescriptor& operator=(const BufferDescriptor& rhs) = delete;

    BufferDescriptor(BufferDescriptor&& rhs) noexcept
            : buffer(rhs.buffer), size(rhs.size),
              mCallback(rhs.mCallback), mUser(rhs.mUser), mHandler(rhs.mHandler) {
        rhs.buffer = nullptr;
        rhs.mCallback = nullptr;
    }

    BufferDescriptor& operator=(BufferDescriptor&& rhs) noexcept {
        if (this != &rhs) {
            // Release what this descriptor held before taking the other one.
            if (mCallback) {
                mCallback(buffer, size, mUser);
            }
            buffer = rhs.buffer;
            size = rhs.size;
            mCallback = rhs.mCallback;
            mUser = rhs.mUser;
            mHandler = rhs.mHandler;
            rhs.buffer = nullptr;
            rhs.mCallback = nullptr;
        }
        return *this;
    }

    BufferDescriptor(void const* buffer, size_t size,
            Callback callback = nullptr, void* user = nullptr) noexcept
            : buffer(const_cast<void*>(buffer)), size(size), mCallback(callback), mUser(user) {}

    BufferDescriptor(void const* buffer, size_t size,
            CallbackHandler* handler, Callback callback, void* user = nullptr) noexcept
            : buffer(const_cast<void*>(buffer)), size(size),
              mCallback(callback), mUser(user), mHandler(handler) {}

    // Calls data->*method(buffer, size) on release.
    template<typename T, void (T::*method)(void const*, size_t)>
    static BufferDescriptor make(void const* buffer, size_t size, T* data,
            CallbackHandler* handler = nullptr) noexcept {
        return { buffer, size, handler,
                [](void* b, size_t s, void* u) { (static_cast<T*>(u)->*method)(b, s); }, data };
    }

    // Calls functor(buffer, size) on release; the functor lives on the heap until then.
    template<typename T>
    static BufferDescriptor make(void const* buffer, size_t size, T&& functor,
            CallbackHandler* handler = nullptr) noexcept {
        using F = std::decay_t<T>;
        return { buffer, size, handler,
                [](void* b, size_t s, void* u) {
                    F* const that = static_cast<F*>(u);
                    (*that)(b, s);
                    delete that;
                },
                new F(std::forward<T>(functor)) };
    }

    void setCallback(Callback callback, void* user = nullptr) noexcept {
        mCallback = callback;
        mUser = user;
        mHandler = nullptr;
    }
    void setCallback(CallbackHandler* handler, Callback callback, void* user = nullptr) noexcept {
        mCallback = callback;
        mUser = user;
        mHandler = handler;
    }

    bool hasCallback() const noexcept { return mCallback != nullptr; }
    Callback getCallback() const noexcept { return mCallback; }
    CallbackHandler* getHandler() const noexcept { return mHandler; }
    void* getUser() const noexcept { return mUser; }

    void* buffer = nullptr;
    size_t size = 0;

private:
    Callback mCallback = nullptr;
    void* mUser = nullptr;
    CallbackHandler* mHandler = nullptr;
};

} // namespace filament::backend

#endif // TNT_FILAMENT_BACKEND_BUFFERDESCRIPTOR_H
