/*
 * Turns the image, sampler, texture and material objects of a glTF JSON document into the
 * document's structs. Each reader chains its property reads so that the first failure ends the
 * work and returns false. readMaterial sends all five of its texture slots through
 * readTextureInfo, which also handles the texture transform extension. Extensions are optional
 * throughout: when one is absent, the reader succeeds without touching the fields that belong to
 * it.
 */
#include "gltf/document/JsonObjects.h"

namespace filament::gltfio::doc::json {

namespace {

// Reads one texture slot of a material. A missing slot counts as success and leaves info as it
// was, but a slot that is present must have an index. scaleKey names the slot's extra factor, or
// is null when it has none.
bool readTextureInfo(PropertyReader& r, object material, const char* key, const std::string& where,
        TextureInfo& info, const char* scaleKey) {
    object o;
    bool present;
    if (!r.optObject(material, key, where, o, present)) return false;
    if (!present) return true;
    const std::string path = where + "." + key;
    uint32_t index;
    if (!r.reqIndex(o, "index", path, index) || !r.optUint32(o, "texCoord", path, info.texCoord)) {
        return false;
    }
    info.texture = int32_t(index);
    if (scaleKey && !r.optFloat(o, scaleKey, path, info.scale)) return false;

    object extensions, transform;
    if (!r.optObject(o, "extensions", path, extensions, present)) return false;
    if (!present) return true;
    if (!r.optObject(extensions, "KHR_texture_transform", path + ".extensions", transform,
            info.hasTransform)) {
        return false;
    }
    if (!info.hasTransform) return true;
    const std::string tpath = path + ".extensions.KHR_texture_transform";
    TextureTransform& t = info.transform;
    // offset and scale are filled through a pointer to x, which relies on y following directly in
    // memory. The transform's texCoord is stored beside info.texCoord and does not overwrite it,
    // so both remain available.
    return r.optFloats(transform, "offset", tpath, &t.offset.x, 2) &&
            r.optFloat(transform, "rotation", tpath, t.rotation) &&
            r.optFloats(transform, "scale", tpath, &t.scale.x, 2) &&
            r.optIndex(transform, "texCoord", tpath, t.texCoord);
}

} // namespace

bool readImage(PropertyReader& r, object o, const std::string& where, Image& image) {
    return r.optString(o, "name", where, image.name) && r.optString(o, "uri", where, image.uri) &&
            r.optString(o, "mimeType", where, image.mimeType) &&
            r.optIndex(o, "bufferView", where, image.bufferView);
}

bool readSampler(PropertyReader& r, object o, const std::string& where, Sampler& s) {
    return r.optString(o, "name", where, s.name) &&
            r.optUint32(o, "magFilter", where, s.magFilter) &&
            r.optUint32(o, "minFilter", where, s.minFilter) &&
            r.optUint32(o, "wrapS", where, s.wrapS) && r.optUint32(o, "wrapT", where, s.wrapT);
}

// The ordinary source and the Basis Universal one are kept in separate fields. A texture may carry
// both, either or neither, and no choice between them is made here.
bool readTexture(PropertyReader& r, object o, const std::string& where, Texture& t) {
    if (!r.optString(o, "name", where, t.name) || !r.optIndex(o, "sampler", where, t.sampler) ||
            !r.optIndex(o, "source", where, t.source)) {
        return false;
    }
    object extensions, basisu;
    bool present;
    if (!r.optObject(o, "extensions", where, extensions, present)) return false;
    if (!present) return true;
    if (!r.optObject(extensions, "KHR_texture_basisu", where + ".extensions", basisu, present)) {
        return false;
    }
    return !present ||
            r.optIndex(basisu, "source", where + ".extensions.KHR_texture_basisu", t.basisuSource);
}

bool readMaterial(PropertyReader& r, object o, const std::string& where, Material& m) {
    object pbr;
    bool present;
    // Applies when the material has no alphaMode, so the comparison further down then selects
    // Opaque.
    std::string alphaMode = "OPAQUE";
    if (!r.optString(o, "name", where, m.name) ||
            !r.optObject(o, "pbrMetallicRoughness", where, pbr, present)) {
        return false;
    }
    if (present) {
        const std::string ppath = where + ".pbrMetallicRoughness";
        if (!r.optFloats(pbr, "baseColorFactor", ppath, &m.baseColorFactor.x, 4) ||
                !readTextureInfo(r, pbr, "baseColorTexture", ppath, m.baseColorTexture, nullptr) ||
                !r.optFloat(pbr, "metallicFactor", ppath, m.metallicFactor) ||
                !r.optFloat(pbr, "roughnessFactor", ppath, m.roughnessFactor) ||
                !readTextureInfo(r, pbr, "metallicRoughnessTexture", ppath,
                        m.metallicRoughnessTexture, nullptr)) {
            return false;
        }
    }
    // The normal map's "scale" and the occlusion map's "strength" both land in the scale field of
    // their own TextureInfo.
    if (!readTextureInfo(r, o, "normalTexture", where, m.normalTexture, "scale") ||
            !readTextureInfo(r, o, "occlusionTexture", where, m.occlusionTexture, "strength") ||
            !readTextureInfo(r, o, "emissiveTexture", where, m.emissiveTexture, nullptr) ||
            !r.optFloats(o, "emissiveFactor", where, &m.emissiveFactor.x, 3) ||
            !r.optString(o, "alphaMode", where, alphaMode) ||
            !r.optFloat(o, "alphaCutoff", where, m.alphaCutoff) ||
            !r.optBool(o, "doubleSided", where, m.doubleSided)) {
        return false;
    }
    if (alphaMode == "OPAQUE") m.alphaMode = AlphaMode::Opaque;
    else if (alphaMode == "MASK") m.alphaMode = AlphaMode::Mask;
    else if (alphaMode == "BLEND") m.alphaMode = AlphaMode::Blend;
    else return r.fail(where + ".alphaMode", "unknown alpha mode \"" + alphaMode + "\"");

    object extensions, ext;
    if (!r.optObject(o, "extensions", where, extensions, present)) return false;
    if (present) {
        // Keeps the extensions under the same helper as extras, in addition to the two that are
        // read into fields below.
        PropertyReader::extras(o, "extensions", m.extensions);
        const std::string epath = where + ".extensions";
        // For unlit, the presence of the object is the whole setting, so nothing is read from it.
        // ext and present are then overwritten by the second call, and from there on both refer to
        // the emissive strength extension.
        if (!r.optObject(extensions, "KHR_materials_unlit", epath, ext, m.unlit) ||
                !r.optObject(extensions, "KHR_materials_emissive_strength", epath, ext, present)) {
            return false;
        }
        if (present && !r.optFloat(ext, "emissiveStrength",
                epath + ".KHR_materials_emissive_strength", m.emissiveStrength)) {
            return false;
        }
    }
    PropertyReader::extras(o, "extras", m.extras);
    return true;
}

} // namespace filament::gltfio::doc::json
