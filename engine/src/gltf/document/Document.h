// A glTF 2.0 document as plain structs that refer to each other by index.
//
// parseDocument() fills it from GLB or JSON bytes and validates every index, offset and count
// once, so code reading a Document can trust it: an index that is not kNone is in range, an
// accessor fits its buffer view, a buffer view fits its buffer's byteLength, the node graph is a
// forest (no cycles, no node with two parents), and `parent` of every node is filled in.
#pragma once

#include <math/mat4.h>
#include <math/quat.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace filament::gltfio::doc {

// "No index" for every optional reference.
constexpr int32_t kNone = -1;

enum class ComponentType : uint32_t {
    Byte = 5120,
    UnsignedByte = 5121,
    Short = 5122,
    UnsignedShort = 5123,
    UnsignedInt = 5125,
    Float = 5126,
};

enum class AccessorType : uint8_t { Scalar, Vec2, Vec3, Vec4, Mat2, Mat3, Mat4 };

// Bytes of one component (1, 2 or 4).
uint32_t componentSize(ComponentType type) noexcept;
// Components of one element (1..16).
uint32_t componentCount(AccessorType type) noexcept;
// Bytes of one element, including the column padding glTF requires for 1- and 2-byte
// MAT2/MAT3 components (each column starts on a 4-byte boundary).
uint32_t elementSize(ComponentType componentType, AccessorType type) noexcept;

struct Asset {
    std::string version;      // "2.x"
    std::string minVersion;
    std::string generator;
    std::string copyright;
};

struct Scene {
    std::string name;
    std::vector<uint32_t> nodes;   // roots; each a node with no parent
};

struct Node {
    std::string name;
    std::vector<uint32_t> children;
    int32_t parent = kNone;         // filled in by validation
    int32_t mesh = kNone;
    int32_t skin = kNone;
    int32_t camera = kNone;
    int32_t light = kNone;          // KHR_lights_punctual
    bool hasMatrix = false;         // matrix given; otherwise translation/rotation/scale
    math::mat4f matrix;             // column-major, as in the file
    math::float3 translation{0.0f};
    math::quatf rotation{1.0f, 0.0f, 0.0f, 0.0f};   // quatf(w, x, y, z): identity
    math::float3 scale{1.0f};
    std::vector<float> weights;     // morph weights overriding mesh.weights
    std::string extras;             // raw JSON text, empty when absent
};

// The local transform of a node: its matrix, or T * R * S.
math::mat4f localTransform(const Node& node) noexcept;

struct Document;
// The nodes under the given roots, each after its parent, found without recursion (hierarchies
// may be very deep).
std::vector<uint32_t> parentsFirst(const Document& document, const std::vector<uint32_t>& roots);

enum class Semantic : uint8_t {
    Position, Normal, Tangent, TexCoord, Color, Joints, Weights, Other
};

struct Attribute {
    std::string name;       // as in the file: "POSITION", "TEXCOORD_1", "_CUSTOM"...
    Semantic semantic = Semantic::Other;
    uint32_t set = 0;       // n of TEXCOORD_n, COLOR_n, JOINTS_n, WEIGHTS_n
    uint32_t accessor = 0;
};

enum class PrimitiveMode : uint8_t {
    Points = 0, Lines = 1, LineLoop = 2, LineStrip = 3,
    Triangles = 4, TriangleStrip = 5, TriangleFan = 6,
};

struct MorphTarget {
    std::vector<Attribute> attributes;   // POSITION / NORMAL / TANGENT deltas (others kept too)
};

// KHR_draco_mesh_compression on a primitive: the compressed bytes and the Draco attribute id of
// each glTF attribute name. The primitive's accessors describe the decoded data.
struct DracoCompression {
    uint32_t bufferView = 0;
    std::vector<std::pair<std::string, uint32_t>> attributes;
};

struct Primitive {
    std::vector<Attribute> attributes;
    int32_t indices = kNone;
    int32_t material = kNone;
    PrimitiveMode mode = PrimitiveMode::Triangles;
    std::vector<MorphTarget> targets;
    bool hasDraco = false;
    DracoCompression draco;

    // The accessor of an attribute, or kNone.
    int32_t find(Semantic semantic, uint32_t set = 0) const noexcept;
};

struct Mesh {
    std::string name;
    std::vector<Primitive> primitives;
    std::vector<float> weights;            // default morph weights
    std::vector<std::string> targetNames;  // extras.targetNames, empty when absent
    std::string extras;                    // raw JSON text
};

struct AccessorSparse {
    uint32_t count = 0;
    uint32_t indicesBufferView = 0;
    uint64_t indicesByteOffset = 0;
    ComponentType indicesComponentType = ComponentType::UnsignedInt;  // UByte, UShort or UInt
    uint32_t valuesBufferView = 0;
    uint64_t valuesByteOffset = 0;
};

struct Accessor {
    std::string name;
    int32_t bufferView = kNone;     // kNone: all zeros (then sparse, if any)
    uint64_t byteOffset = 0;
    ComponentType componentType = ComponentType::Float;
    bool normalized = false;
    uint32_t count = 0;             // at least 1
    AccessorType type = AccessorType::Scalar;
    std::vector<double> min;        // empty or componentCount(type) values
    std::vector<double> max;
    bool hasSparse = false;
    AccessorSparse sparse;
};

enum class MeshoptMode : uint8_t { Attributes, Triangles, Indices };
enum class MeshoptFilter : uint8_t { None, Octahedral, Quaternion, Exponential };

// EXT_meshopt_compression on a buffer view: the view's own bytes are the decoded data; these
// say where the compressed bytes are and how to decode them.
struct MeshoptCompression {
    uint32_t buffer = 0;
    uint64_t byteOffset = 0;
    uint64_t byteLength = 0;
    uint32_t byteStride = 0;
    uint32_t count = 0;
    MeshoptMode mode = MeshoptMode::Attributes;
    MeshoptFilter filter = MeshoptFilter::None;
};

struct BufferView {
    std::string name;
    uint32_t buffer = 0;
    uint64_t byteOffset = 0;
    uint64_t byteLength = 0;
    uint32_t byteStride = 0;        // 0: elements tightly packed
    uint32_t target = 0;            // 34962 / 34963 or 0
    bool hasMeshopt = false;
    MeshoptCompression meshopt;
};

struct Buffer {
    std::string name;
    uint64_t byteLength = 0;
    std::string uri;                // as in the file; empty for the GLB BIN chunk; for a data:
                                    // URI only its header ("data:<type>;base64,") is kept
    bool isGlbBin = false;          // buffer 0 of a GLB without uri: the BIN chunk
    bool isDataUri = false;         // data: URI, decoded into `data`
    // A buffer of a fallback-only meshopt file (EXT_meshopt_compression "fallback": true) may
    // have no data at all; it is never read.
    bool isMeshoptFallback = false;
    std::vector<uint8_t> data;      // decoded data: URI bytes (at least byteLength)
};

struct Image {
    std::string name;
    std::string uri;                // external URI, data: URI header, empty in a buffer view
    std::string mimeType;           // as given, or from the data: URI, or guessed from the extension
    int32_t bufferView = kNone;
    bool isDataUri = false;
    std::vector<uint8_t> data;      // decoded data: URI bytes
};

struct Sampler {
    std::string name;
    uint32_t magFilter = 0;         // 0: not given
    uint32_t minFilter = 0;
    uint32_t wrapS = 10497;         // REPEAT
    uint32_t wrapT = 10497;
};

struct Texture {
    std::string name;
    int32_t sampler = kNone;
    int32_t source = kNone;         // the image in the core property
    int32_t basisuSource = kNone;   // KHR_texture_basisu source
};

struct TextureTransform {           // KHR_texture_transform
    math::float2 offset{0.0f};
    float rotation = 0.0f;
    math::float2 scale{1.0f};
    int32_t texCoord = kNone;       // overrides TextureInfo::texCoord when not kNone
};

struct TextureInfo {
    int32_t texture = kNone;
    uint32_t texCoord = 0;
    float scale = 1.0f;             // normalTexture.scale or occlusionTexture.strength
    bool hasTransform = false;
    TextureTransform transform;
};

enum class AlphaMode : uint8_t { Opaque, Mask, Blend };

struct Material {
    std::string name;
    math::float4 baseColorFactor{1.0f};
    TextureInfo baseColorTexture;
    float metallicFactor = 1.0f;
    float roughnessFactor = 1.0f;
    TextureInfo metallicRoughnessTexture;
    TextureInfo normalTexture;
    TextureInfo occlusionTexture;
    TextureInfo emissiveTexture;
    math::float3 emissiveFactor{0.0f};
    float emissiveStrength = 1.0f;  // KHR_materials_emissive_strength
    AlphaMode alphaMode = AlphaMode::Opaque;
    float alphaCutoff = 0.5f;
    bool doubleSided = false;
    bool unlit = false;             // KHR_materials_unlit
    std::string extensions;         // raw JSON text of the material's extensions object
    std::string extras;
};

struct Skin {
    std::string name;
    int32_t inverseBindMatrices = kNone;   // a MAT4 float accessor with >= joints.size() elements
    int32_t skeleton = kNone;
    std::vector<uint32_t> joints;          // at least one
};

enum class AnimationPath : uint8_t { Translation, Rotation, Scale, Weights };
enum class Interpolation : uint8_t { Linear, Step, CubicSpline };

struct AnimationChannel {
    uint32_t sampler = 0;
    int32_t node = kNone;           // kNone: no target node, the channel is ignored
    AnimationPath path = AnimationPath::Translation;
};

struct AnimationSampler {
    uint32_t input = 0;             // SCALAR float accessor of times
    uint32_t output = 0;
    Interpolation interpolation = Interpolation::Linear;
};

struct Animation {
    std::string name;
    std::vector<AnimationChannel> channels;
    std::vector<AnimationSampler> samplers;
};

struct Camera {
    enum class Type : uint8_t { Perspective, Orthographic };
    std::string name;
    Type type = Type::Perspective;
    // perspective
    float aspectRatio = 0.0f;       // 0: not given
    float yfov = 0.0f;
    // orthographic
    float xmag = 0.0f;
    float ymag = 0.0f;
    // both
    float znear = 0.0f;
    float zfar = 0.0f;              // 0: infinite (perspective only)
};

struct Light {                      // KHR_lights_punctual
    enum class Type : uint8_t { Directional, Point, Spot };
    std::string name;
    Type type = Type::Point;
    math::float3 color{1.0f};
    float intensity = 1.0f;
    float range = 0.0f;             // 0: infinite
    float innerConeAngle = 0.0f;
    float outerConeAngle = 0.7853981633974483f;
};

struct Document {
    Asset asset;
    int32_t scene = kNone;          // the default scene, or kNone
    std::vector<Scene> scenes;
    std::vector<Node> nodes;
    std::vector<Mesh> meshes;
    std::vector<Accessor> accessors;
    std::vector<BufferView> bufferViews;
    std::vector<Buffer> buffers;
    std::vector<Image> images;
    std::vector<Texture> textures;
    std::vector<Sampler> samplers;
    std::vector<Material> materials;
    std::vector<Skin> skins;
    std::vector<Animation> animations;
    std::vector<Camera> cameras;
    std::vector<Light> lights;
    std::vector<std::string> extensionsUsed;
    std::vector<std::string> extensionsRequired;
    std::string extras;

    // GLB: where the BIN chunk's data sits in the bytes given to parseDocument.
    bool isGlb = false;
    bool hasBinChunk = false;
    size_t binChunkOffset = 0;
    size_t binChunkSize = 0;

    bool usesExtension(const char* name) const noexcept;
};

// Reads GLB or glTF JSON bytes (told apart by the GLB magic) into `out` and validates it.
// On failure returns false with a message in `error`; `out` is then unspecified.
// Buffer bytes are not copied: a GLB's BIN chunk stays in `bytes`, which the data readers
// (gltf/data/) need again.
bool parseDocument(const uint8_t* bytes, size_t size, Document& out, std::string& error);

} // namespace filament::gltfio::doc
