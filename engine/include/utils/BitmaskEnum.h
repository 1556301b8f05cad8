/*
 * Gives scoped enums that opt in the bitwise operators they lack, plus none and any tests. The
 * templates sit in the global namespace and join overload resolution only where
 * EnableBitMaskOperators is specialised to true for the enum. The plain operators compute on the
 * underlying integer, the compound forms reuse them, and any is built on none, which is built on
 * operator!.
 */
#ifndef TNT_UTILS_BITMASKENUM_H
#define TNT_UTILS_BITMASKENUM_H

#include <type_traits>

namespace utils {

// Specialise with std::true_type to give an enum class the bitwise operators.
template<typename Enum>
struct EnableBitMaskOperators : public std::false_type {};

template<typename Enum>
struct EnableIntegerOperators : public std::false_type {};

} // namespace utils

template<typename E, typename = std::enable_if_t<utils::EnableBitMaskOperators<E>::value>>
constexpr bool operator!(E rhs) noexcept {
    using U = std::underlying_type_t<E>;
    // True when no bit is set; the result is a bool, not an enum value.
    return !U(rhs);
}
template<typename E, typename = std::enable_if_t<utils::EnableBitMaskOperators<E>::value>>
constexpr E operator~(E rhs) noexcept {
    using U = std::underlying_type_t<E>;
    // Also sets bits that no enumerator names: with a uint8_t base, ~0x01 gives 0xFE. Combine it
    // with & to clear flags.
    return E(~U(rhs));
}
template<typename E, typename = std::enable_if_t<utils::EnableBitMaskOperators<E>::value>>
constexpr E operator|(E lhs, E rhs) noexcept {
    using U = std::underlying_type_t<E>;
    return E(U(lhs) | U(rhs));
}
template<typename E, typename = std::enable_if_t<utils::EnableBitMaskOperators<E>::value>>
constexpr E operator&(E lhs, E rhs) noexcept {
    using U = std::underlying_type_t<E>;
    return E(U(lhs) & U(rhs));
}
template<typename E, typename = std::enable_if_t<utils::EnableBitMaskOperators<E>::value>>
constexpr E operator^(E lhs, E rhs) noexcept {
    using U = std::underlying_type_t<E>;
    return E(U(lhs) ^ U(rhs));
}
// Returns the new value by copy, not by reference, so (a |= b) |= c does not compile.
template<typename E, typename = std::enable_if_t<utils::EnableBitMaskOperators<E>::value>>
constexpr E operator|=(E& lhs, E rhs) noexcept {
    return lhs = lhs | rhs;
}
template<typename E, typename = std::enable_if_t<utils::EnableBitMaskOperators<E>::value>>
constexpr E operator&=(E& lhs, E rhs) noexcept {
    return lhs = lhs & rhs;
}
template<typename E, typename = std::enable_if_t<utils::EnableBitMaskOperators<E>::value>>
constexpr E operator^=(E& lhs, E rhs) noexcept {
    return lhs = lhs ^ rhs;
}
template<typename E, typename = std::enable_if_t<utils::EnableBitMaskOperators<E>::value>>
constexpr bool none(E lhs) noexcept {
    return !lhs;
}
template<typename E, typename = std::enable_if_t<utils::EnableBitMaskOperators<E>::value>>
constexpr bool any(E lhs) noexcept {
    return !none(lhs);
}

#endif // TNT_UTILS_BITMASKENUM_H
