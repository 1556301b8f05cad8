#ifndef TNT_FILAMENT_FILAMENTAPI_H
#define TNT_FILAMENT_FILAMENTAPI_H

#include <utils/compiler.h>

#include <cstddef>
#include <utility>

namespace filament {

// Base of the engine's objects: made and destroyed by the engine only, never copied or moved.
class UTILS_PUBLIC FilamentAPI {
protected:
    FilamentAPI() noexcept = default;
    ~FilamentAPI() = default;

public:
    FilamentAPI(FilamentAPI const&) = delete;
    FilamentAPI(FilamentAPI&&) = delete;
    FilamentAPI& operator=(FilamentAPI const&) = delete;
    FilamentAPI& operator=(FilamentAPI&&) = delete;
};

// Builders keep their state in a details object defined where the builder is implemented.
template<typename T>
class UTILS_PUBLIC BuilderBase {
public:
    template<typename... ARGS>
    explicit BuilderBase(ARGS&&... args) : mImpl(new T(std::forward<ARGS>(args)...)) {}
    BuilderBase() : mImpl(new T) {}
    ~BuilderBase() { delete mImpl; }

    BuilderBase(BuilderBase const& rhs) : mImpl(new T(*rhs.mImpl)) {}
    BuilderBase& operator=(BuilderBase const& rhs) {
        *mImpl = *rhs.mImpl;
        return *this;
    }
    BuilderBase(BuilderBase&& rhs) noexcept : mImpl(rhs.mImpl) { rhs.mImpl = nullptr; }
    BuilderBase& operator=(BuilderBase&& rhs) noexcept {
        std::swap(mImpl, rhs.mImpl);
        return *this;
    }

protected:
    T* mImpl = nullptr;
    T* operator->() noexcept { return mImpl; }
    T const* operator->() const noexcept { return mImpl; }
};

} // namespace filament

#endif // TNT_FILAMENT_FILAMENTAPI_H
