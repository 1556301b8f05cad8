// The readers of each glTF object, one per property type (internal to the document reader).
#pragma once

#include "gltf/document/PropertyReader.h"

namespace filament::gltfio::doc::json {

// Geometry: JsonGeometry.cpp
bool readAccessor(PropertyReader& r, object o, const std::string& where, Accessor& a);
// The view's ranges are stored as read; validateBufferViews() later compares them with the
// buffers, which may not have been read yet.
bool readBufferView(PropertyReader& r, object o, const std::string& where, BufferView& v);
// validateBuffers() later uses isGlbBin and isMeshoptFallback to decide where the bytes come from.
bool readBuffer(PropertyReader& r, object o, const std::string& where, Buffer& b);
// validateMeshes() and validateNodes() index primitives[0] directly, so a mesh accepted here must
// have at least one primitive.
bool readMesh(PropertyReader& r, object o, const std::string& where, Mesh& mesh);

// Appearance: JsonMaterials.cpp
bool readImage(PropertyReader& r, object o, const std::string& where, Image& image);
bool readSampler(PropertyReader& r, object o, const std::string& where, Sampler& s);
bool readTexture(PropertyReader& r, object o, const std::string& where, Texture& t);
bool readMaterial(PropertyReader& r, object o, const std::string& where, Material& m);

// Scene graph and the rest: JsonScene.cpp
bool readAsset(PropertyReader& r, object root, Asset& asset);
// Leaves node.parent alone; validateNodes() derives it from the children lists.
bool readNode(PropertyReader& r, object o, const std::string& where, Node& node);
bool readSkin(PropertyReader& r, object o, const std::string& where, Skin& skin);
bool readAnimation(PropertyReader& r, object o, const std::string& where, Animation& animation);
bool readCamera(PropertyReader& r, object o, const std::string& where, Camera& camera);
bool readScene(PropertyReader& r, object o, const std::string& where, Scene& scene);
// Takes the root, not an array item, because the lights sit under the root's extensions object; it
// fills document.lights.
bool readLights(PropertyReader& r, object root, Document& document);

} // namespace filament::gltfio::doc::json
