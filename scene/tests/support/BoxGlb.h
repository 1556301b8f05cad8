#pragma once

#include "GlbBuilder.h"

#include <math/vec3.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace velkari::testing {

// A GLB of one mesh node ("Box", under a plain root node "BoxRoot") whose triangles span exactly
// the box from `min` to `max`, so the loaded instance's bounding box is known.
inline std::string boxGlb(filament::math::float3 min, filament::math::float3 max) {
    float positions[8][3];
    for (int k = 0; k < 8; ++k) {
        positions[k][0] = (k & 1) ? max.x : min.x;
        positions[k][1] = (k & 2) ? max.y : min.y;
        positions[k][2] = (k & 4) ? max.z : min.z;
    }
    const uint16_t indices[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
            2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    std::string bin(sizeof positions + sizeof indices, '\0');
    std::memcpy(&bin[0], positions, sizeof positions);
    std::memcpy(&bin[sizeof positions], indices, sizeof indices);

    std::ostringstream json;
    json << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
         << R"("nodes":[{"name":"BoxRoot","children":[1]},{"name":"Box","mesh":0}],)"
         << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
         << R"("buffers":[{"byteLength":)" << bin.size() << R"(}],)"
         << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":96},)"
         << R"({"buffer":0,"byteOffset":96,"byteLength":72}],)"
         << R"("accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3",)"
         << R"("min":[)" << min.x << "," << min.y << "," << min.z << R"(],"max":[)" << max.x << ","
         << max.y << "," << max.z << "]},"
         << R"({"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"}]})";
    return makeGlb(json.str(), bin);
}

} // namespace velkari::testing
