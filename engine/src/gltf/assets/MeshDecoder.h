// Decodes one glTF primitive into the vertex and index buffers of a renderable.
#pragma once

#include "gltf/assets/FFilamentAsset.h"
#include "gltf/data/AccessorReader.h"
#include "gltf/document/Document.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace filament {
class Engine;
}

namespace filament::gltfio {

// Renderables hold at most this many morph targets; later ones are dropped with a warning.
constexpr size_t kMaxMorphTargets = 256;

struct DecodeOptions {
    bool normalizeSkinningWeights = false;
    // The asset's own copy of its file: buffers may refer to data in it instead of copying.
    std::shared_ptr<const LargeArray<uint8_t>> source;
};

// Reads every attribute, the indices (generated when absent, converted to a list for loops and
// fans) and the morph targets' position deltas; checks counts and index ranges; builds the
// buffers. False with a message in `error` when the data cannot be used.
bool decodePrimitive(Engine& engine, const doc::Document& d, const doc::Primitive& src,
        const data::AccessorReader& reader, const DecodeOptions& options, LoadedPrimitive& out,
        std::string& error);

// Every JOINTS_0 value of mesh `meshIndex` names a joint of skin `skinIndex`, which draws it:
// false with a message naming the first value at or past the skin's `jointCount`.
bool jointsFitSkin(const LoadedMesh& mesh, int32_t meshIndex, int32_t skinIndex,
        size_t jointCount, std::string& error);

} // namespace filament::gltfio
