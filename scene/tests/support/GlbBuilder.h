/*
 * Builds GLB bytes in memory, so tests can load models without a file on disk.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace velkari::testing {

// Wraps glTF JSON (and an optional binary chunk) into a GLB container.
inline std::string makeGlb(std::string json, std::string bin = {}) {
    while (json.size() % 4) json += ' ';
    while (bin.size() % 4) bin += '\0';
    auto u32 = [](uint32_t v) {
        std::string s(4, '\0');
        std::memcpy(&s[0], &v, 4);
        return s;
    };
    // Counted after padding: 5 bytes of JSON become 8, so without a binary chunk the total is 12 +
    // 8 + 8 = 28.
    const uint32_t total = 12 + 8 + static_cast<uint32_t>(json.size()) +
                           (bin.empty() ? 0 : 8 + static_cast<uint32_t>(bin.size()));
    std::string glb = u32(0x46546C67) + u32(2) + u32(total);
    glb += u32(static_cast<uint32_t>(json.size())) + u32(0x4E4F534A) + json;
    if (!bin.empty()) {
        glb += u32(static_cast<uint32_t>(bin.size())) + u32(0x004E4942) + bin;
    }
    return glb;
}

// The pointer is valid only while the string lives and is not modified.
inline const uint8_t* bytesOf(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

} // namespace velkari::testing
