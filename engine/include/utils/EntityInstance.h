/*
 * Wraps a component slot number so that the template arguments make instances of different
 * managers distinct types, though the stored value is the same plain integer for all of them.
 * Conversions to and from that integer are implicit.
 */
#ifndef TNT_UTILS_ENTITYINSTANCE_H
#define TNT_UTILS_ENTITYINSTANCE_H

#include <utils/compiler.h>

#include <cstdint>
#include <type_traits>

namespace utils {

class UTILS_PUBLIC EntityInstanceBase {
public:
    using Type = uint32_t;
protected:
    Type mInstance = 0;
};

// A component slot of one manager; 0 means "no component".
template<typename T, bool EDIT = false>
class UTILS_PUBLIC EntityInstance : public EntityInstanceBase {
public:
    EntityInstance() noexcept = default;

    // Check this before using the instance as an index, since an invalid one converts to slot 0.
    bool isValid() const noexcept { return mInstance != 0; }
    void clear() noexcept { mInstance = 0; }

    bool operator==(EntityInstance const& rhs) const noexcept { return mInstance == rhs.mInstance; }
    bool operator!=(EntityInstance const& rhs) const noexcept { return mInstance != rhs.mInstance; }

    // Usable as an index.
    constexpr operator Type() const noexcept { return mInstance; }
    constexpr EntityInstance(Type value) noexcept { mInstance = value; }

    Type asValue() const noexcept { return mInstance; }
};

} // namespace utils

#endif // TNT_UTILS_ENTITYINSTANCE_H
