#ifndef TNT_FILAMENT_BACKEND_PLATFORM_H
#define TNT_FILAMENT_BACKEND_PLATFORM_H

#include <utils/compiler.h>

#include <cstddef>
#include <cstdint>

namespace filament::backend {

// What a host gives the engine to reach its windowing system. The headless engine keeps the
// pointer and never calls it.
class UTILS_PUBLIC Platform {
public:
    struct SwapChain {};
    struct Fence {};
    struct Stream {};

    struct DriverConfig {
        size_t handleArenaSize = 0;
        bool disableParallelShaderCompile = false;
    };

    Platform() noexcept = default;
    virtual ~Platform() noexcept;

    virtual int getOSVersion() const noexcept { return 0; }
};

} // namespace filament::backend

#endif // TNT_FILAMENT_BACKEND_PLATFORM_H
