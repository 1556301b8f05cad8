/*
 * Reads the asset header, nodes, skins, animations, cameras, scenes and punctual lights from
 * parsed JSON into their structs. The readers return false once the PropertyReader holds an error,
 * and otherwise leave the defaults of absent optional properties in place. Indices are
 * range-limited but not resolved here, so a node may name a mesh that does not exist until
 * validateDocument() rejects it. Node lights take two steps: readLights() fills the document's
 * list from the root, while readNode() stores an index into it.
 */
#include "gltf/document/JsonObjects.h"

namespace filament::gltfio::doc::json {

namespace {

// Reads one entry of the light list. Apart from type, an absent property keeps the value the Light
// was constructed with.
bool readLight(PropertyReader& r, object o, const std::string& where, Light& light) {
    std::string type;
    element e;
    // Tested separately because optString() accepts an absent key, which would otherwise show up
    // below as an unknown type with an empty name.
    if (!PropertyReader::has(o, "type", e)) return r.fail(where, "'type' is required");
    if (!r.optString(o, "name", where, light.name) || !r.optString(o, "type", where, type) ||
            !r.optFloats(o, "color", where, &light.color.x, 3) ||
            !r.optFloat(o, "intensity", where, light.intensity) ||
            !r.optFloat(o, "range", where, light.range)) {
        return false;
    }
    // The match is exact and case-sensitive, so "Point" is rejected.
    if (type == "directional") light.type = Light::Type::Directional;
    else if (type == "point") light.type = Light::Type::Point;
    else if (type == "spot") light.type = Light::Type::Spot;
    else return r.fail(where + ".type", "unknown light type \"" + type + "\"");
    object spot;
    bool present;
    // The spot object is read whatever the light's type is. Without it the cone angles keep their
    // defaults, even for a spot light.
    if (!r.optObject(o, "spot", where, spot, present)) return false;
    return !present || (r.optFloat(spot, "innerConeAngle", where + ".spot", light.innerConeAngle) &&
            r.optFloat(spot, "outerConeAngle", where + ".spot", light.outerConeAngle));
}

} // namespace

// Stores the version strings as text; validateAsset() parses them and decides which ones are
// supported. Only version is required inside the object.
bool readAsset(PropertyReader& r, object root, Asset& asset) {
    element e;
    if (!PropertyReader::has(root, "asset", e)) return r.fail("document", "'asset' is required");
    object o;
    if (!r.asObject(e, "asset", o)) return false;
    element version;
    if (!PropertyReader::has(o, "version", version)) return r.fail("asset", "'version' is required");
    return r.optString(o, "version", "asset", asset.version) &&
            r.optString(o, "minVersion", "asset", asset.minVersion) &&
            r.optString(o, "generator", "asset", asset.generator) &&
            r.optString(o, "copyright", "asset", asset.copyright);
}

// Fills one node from its own properties and from the light extension. The matrix is written as
// one flat run of 16 floats in file order, starting at matrix[0][0].
bool readNode(PropertyReader& r, object o, const std::string& where, Node& node) {
    // Presence is recorded apart from the values, since the 16 floats alone cannot tell whether
    // the file gave a matrix.
    bool hasMatrix = false;
    if (!r.optString(o, "name", where, node.name) ||
            !r.optIndices(o, "children", where, node.children) ||
            !r.optIndex(o, "mesh", where, node.mesh) || !r.optIndex(o, "skin", where, node.skin) ||
            !r.optIndex(o, "camera", where, node.camera) ||
            !r.optFloats(o, "matrix", where, &node.matrix[0][0], 16, &hasMatrix) ||
            !r.optFloats(o, "translation", where, &node.translation.x, 3) ||
            !r.optFloats(o, "rotation", where, &node.rotation.x, 4) ||
            !r.optFloats(o, "scale", where, &node.scale.x, 3) ||
            !r.optFloatVector(o, "weights", where, node.weights)) {
        return false;
    }
    node.hasMatrix = hasMatrix;
    object extensions, lights;
    bool present;
    if (!r.optObject(o, "extensions", where, extensions, present)) return false;
    // The present flag is reused: after the inner call it tells whether the light extension
    // exists, no longer whether extensions does. If either is absent, node.light keeps its
    // default.
    if (present) {
        if (!r.optObject(extensions, "KHR_lights_punctual", where + ".extensions", lights,
                present)) {
            return false;
        }
        if (present &&
                !r.optIndex(lights, "light", where + ".extensions.KHR_lights_punctual", node.light)) {
            return false;
        }
    }
    PropertyReader::extras(o, "extras", node.extras);
    return true;
}

// Reads the joint list and the optional references of a skin. validateSkins() later compares the
// joint count with the number of inverse bind matrices.
bool readSkin(PropertyReader& r, object o, const std::string& where, Skin& skin) {
    element e;
    if (!PropertyReader::has(o, "joints", e)) return r.fail(where, "'joints' is required");
    if (!r.optString(o, "name", where, skin.name) ||
            !r.optIndex(o, "inverseBindMatrices", where, skin.inverseBindMatrices) ||
            !r.optIndex(o, "skeleton", where, skin.skeleton) ||
            !r.optIndices(o, "joints", where, skin.joints)) {
        return false;
    }
    // An array of zero items passes optIndices(), so the empty list needs its own test.
    if (skin.joints.empty()) return r.fail(where + ".joints", "must not be empty");
    return true;
}

// Reads the samplers first and then the channels that refer to them by position. The sampler
// indices are not compared with the list here; validateAnimations() does that.
bool readAnimation(PropertyReader& r, object o, const std::string& where, Animation& animation) {
    element e;
    array channels, samplers;
    if (!r.optString(o, "name", where, animation.name)) return false;
    if (!PropertyReader::has(o, "channels", e) || !r.asArray(e, where + ".channels", channels)) {
        return r.fail(where, "'channels' is required");
    }
    if (!PropertyReader::has(o, "samplers", e) || !r.asArray(e, where + ".samplers", samplers)) {
        return r.fail(where, "'samplers' is required");
    }
    size_t i = 0;
    for (element item : samplers) {
        // Paths nest, so an error in the third sampler of the first animation starts with
        // "animations[0].samplers[2]".
        const std::string spath = where + ".samplers[" + std::to_string(i++) + "]";
        object so;
        AnimationSampler sampler;
        // An absent key leaves this default in place, so it maps to Linear below without a special
        // case.
        std::string interpolation = "LINEAR";
        if (!r.asObject(item, spath, so) || !r.reqIndex(so, "input", spath, sampler.input) ||
                !r.reqIndex(so, "output", spath, sampler.output) ||
                !r.optString(so, "interpolation", spath, interpolation)) {
            return false;
        }
        if (interpolation == "LINEAR") sampler.interpolation = Interpolation::Linear;
        else if (interpolation == "STEP") sampler.interpolation = Interpolation::Step;
        else if (interpolation == "CUBICSPLINE") sampler.interpolation = Interpolation::CubicSpline;
        else return r.fail(spath + ".interpolation", "unknown interpolation \"" + interpolation + "\"");
        animation.samplers.push_back(sampler);
    }
    i = 0;
    for (element item : channels) {
        const std::string cpath = where + ".channels[" + std::to_string(i++) + "]";
        object co, target;
        AnimationChannel channel;
        std::string path;
        if (!r.asObject(item, cpath, co) || !r.reqIndex(co, "sampler", cpath, channel.sampler)) {
            return false;
        }
        if (!PropertyReader::has(co, "target", e) || !r.asObject(e, cpath + ".target", target)) {
            return r.fail(cpath, "'target' is required");
        }
        // The key must exist even though its value may be an unknown name, which is accepted
        // further down.
        if (!PropertyReader::has(target, "path", e)) return r.fail(cpath + ".target", "'path' is required");
        if (!r.optIndex(target, "node", cpath + ".target", channel.node) ||
                !r.optString(target, "path", cpath + ".target", path)) {
            return false;
        }
        // A channel with an unknown path is still stored, so channel numbers in later messages
        // match the file. validateAnimations() checks its sampler index and then skips it because
        // its node is kNone.
        if (path == "translation") channel.path = AnimationPath::Translation;
        else if (path == "rotation") channel.path = AnimationPath::Rotation;
        else if (path == "scale") channel.path = AnimationPath::Scale;
        else if (path == "weights") channel.path = AnimationPath::Weights;
        else channel.node = kNone;   // a path of some extension: nothing we animate
        animation.channels.push_back(channel);
    }
    return true;
}

// Reads the projection object named by the type. If the file also holds the other projection
// object, it is ignored.
bool readCamera(PropertyReader& r, object o, const std::string& where, Camera& camera) {
    std::string type;
    element e;
    if (!PropertyReader::has(o, "type", e)) return r.fail(where, "'type' is required");
    if (!r.optString(o, "name", where, camera.name) || !r.optString(o, "type", where, type)) {
        return false;
    }
    object projection;
    if (type == "perspective") {
        camera.type = Camera::Type::Perspective;
        if (!PropertyReader::has(o, "perspective", e) || !r.asObject(e, where + ".perspective", projection)) {
            return r.fail(where, "'perspective' is required");
        }
        const std::string p = where + ".perspective";
        // A perspective camera may omit aspectRatio and zfar, which then keep their defaults; the
        // orthographic branch requires all four of its values.
        return r.optFloat(projection, "aspectRatio", p, camera.aspectRatio) &&
                r.reqFloat(projection, "yfov", p, camera.yfov) &&
                r.reqFloat(projection, "znear", p, camera.znear) &&
                r.optFloat(projection, "zfar", p, camera.zfar);
    }
    if (type == "orthographic") {
        camera.type = Camera::Type::Orthographic;
        if (!PropertyReader::has(o, "orthographic", e) ||
                !r.asObject(e, where + ".orthographic", projection)) {
            return r.fail(where, "'orthographic' is required");
        }
        const std::string p = where + ".orthographic";
        return r.reqFloat(projection, "xmag", p, camera.xmag) &&
                r.reqFloat(projection, "ymag", p, camera.ymag) &&
                r.reqFloat(projection, "znear", p, camera.znear) &&
                r.reqFloat(projection, "zfar", p, camera.zfar);
    }
    return r.fail(where + ".type", "unknown camera type \"" + type + "\"");
}

// Nothing is required, so a scene without nodes is accepted. validateScenes-style checks on roots
// and duplicates happen in validateNodes().
bool readScene(PropertyReader& r, object o, const std::string& where, Scene& scene) {
    return r.optString(o, "name", where, scene.name) &&
            r.optIndices(o, "nodes", where, scene.nodes);
}

// Returns true with the light list untouched when the root has no extensions object or that object
// lacks the light extension.
bool readLights(PropertyReader& r, object root, Document& document) {
    object extensions, lights;
    bool present;
    if (!r.optObject(root, "extensions", "document", extensions, present)) return false;
    if (!present) return true;
    if (!r.optObject(extensions, "KHR_lights_punctual", "extensions", lights, present)) {
        return false;
    }
    if (!present) return true;
    return r.collection(lights, "lights", document.lights,
            [&](object o, const std::string& where, Light& light) {
                // collection() builds its path from the key alone, such as "lights[2]"; the prefix
                // turns that into "KHR_lights_punctual.lights[2]" in messages.
                return readLight(r, o, "KHR_lights_punctual." + where, light);
            });
}

} // namespace filament::gltfio::doc::json
