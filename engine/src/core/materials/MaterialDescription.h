// The parsed form of a material package (see filament/Material.h for the grammar).
#ifndef VELKARI_CORE_MATERIALS_MATERIALDESCRIPTION_H
#define VELKARI_CORE_MATERIALS_MATERIALDESCRIPTION_H

#include <filament/Material.h>

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace filament {

enum class FeatureSupport : uint8_t { REQUIRED, OPTIONAL, UNSUPPORTED };

struct FeatureDecl {
    std::string name;
    FeatureSupport support = FeatureSupport::UNSUPPORTED;
};

struct ParameterDecl {
    std::string name;
    bool sampler = false;
    Material::ParameterType type = Material::ParameterType::FLOAT;
    uint32_t count = 1;                 // array length, 1 for a plain value
    std::vector<uint8_t> defaults;      // count values of the type's C++ layout
};

struct MaterialDescription {
    std::string name;
    Material::Shading shading = Material::Shading::LIT;
    Material::BlendingMode blending = Material::BlendingMode::OPAQUE;
    bool doubleSided = false;
    float maskThreshold = 0.4f;
    std::vector<FeatureDecl> features;
    std::vector<ParameterDecl> parameters;

    ParameterDecl const* findParameter(std::string_view name) const noexcept;
    // A feature the description does not list is unsupported.
    FeatureSupport getFeature(std::string_view name) const noexcept;
};

// Limits that keep a hostile package from costing unbounded time or memory.
constexpr size_t MAX_PACKAGE_NAME = 128;
constexpr size_t MAX_PARAMETERS = 256;
constexpr uint32_t MAX_ARRAY_COUNT = 1024;
// Storage of all values of one material, the size of a large uniform block.
constexpr size_t MAX_PARAMETER_BYTES = 64 * 1024;

// Bytes of one value of the type in its C++ layout (math::float3: 12, math::mat4f: 64, ...).
size_t getParameterSize(Material::ParameterType type) noexcept;
const char* getParameterTypeName(Material::ParameterType type) noexcept;

// Parses one "material ... end" block. On failure returns false and sets `error` to a message
// naming the line.
bool parseMaterialDescription(std::string_view text, MaterialDescription* out,
        std::string* error);

// Splits text into "material ... end" blocks, each one package; text outside blocks must be
// blank or comments. `blocks` receive views into `text`.
bool splitMaterialBlocks(std::string_view text, std::vector<std::string_view>* blocks,
        std::string* error);

} // namespace filament

#endif
