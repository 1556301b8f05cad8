/*
 * Moves single joints on the host's request. setBoneTransform sends one matrix to the renderable
 * at once, addBoneAnimation stores frames for the update pass to play, and resetBones puts the
 * joints back in their rest pose. Bones are found by name, and all three calls hold the scene
 * lock. addBoneAnimation builds its entry locally and appends it after the last check, so a
 * refused call leaves the component as it was.
 */
#include "SceneManager.h"

#include "AnimationClock.h"
#include "AnimationComponentManager.h"
#include "AnimationLines.h"
#include "Log.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <gltfio/Animator.h>
#include <gltfio/FilamentInstance.h>
#include <gltfio/math.h>
#include <utils/NameComponentManager.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace filament;
using namespace filament::math;
using filament::gltfio::FilamentInstance;

namespace velkari {

namespace {

// The largest size_t serves as the "not found" value, since no joint position reaches it.
constexpr size_t kNoJoint = static_cast<size_t>(-1);

// Position of the first joint of the skin whose name is `boneName`; joints without a name never
// match. A negative skin index widens past every skin, which has no joints.
size_t findJoint(const FilamentInstance& instance, const utils::NameComponentManager& names,
        int32_t skinIndex, const char* boneName) {
    const size_t skin = static_cast<size_t>(static_cast<int64_t>(skinIndex));
    const size_t count = instance.getJointCountAt(skin);
    const utils::Entity* joints = instance.getJointsAt(skin);
    // A null boneName stops the loop before its first pass, and a count of 0 means `joints` is not
    // read.
    for (size_t j = 0; j < count && boneName; ++j) {
        const auto ni = names.getInstance(joints[j]);
        if (!ni.isValid()) {
            continue;
        }
        const char* name = names.getName(ni);
        if (name && std::strcmp(name, boneName) == 0) {
            return j;
        }
    }
    return kNoJoint;
}

// Frame i of the host's column-major floats; the offset is formed in size_t, as 16 * i can pass
// what an int holds.
mat4f frameAt(const float* frames, size_t i) noexcept {
    const float* f = frames + 16 * i;
    mat4f m;
    for (size_t c = 0; c < 4; ++c) {
        for (size_t r = 0; r < 4; ++r) {
            // Columns are the outer index on both sides: float 13 of a frame lands in column 3,
            // row 1, the y translation. Frame 2 starts at float 32.
            m[c][r] = f[4 * c + r];
        }
    }
    return m;
}

// Translation and scale are dropped, so multiplying by the result turns axes without moving or
// stretching anything.
quatf rotationOf(const mat4f& m) {
    float3 translation;
    quatf rotation;
    float3 scale;
    gltfio::decomposeMatrix(m, &translation, &rotation, &scale);
    return rotation;
}

} // namespace

// The joint's own transform is left alone, so the next updateBoneMatrices computes this bone from
// the joint again and replaces the matrix set here.
bool SceneManager::setBoneTransform(EntityId entityId, const char* meshName, int32_t skinIndex,
        const char* boneName, mat4f transform) {
    std::lock_guard<std::mutex> lock(mutex);
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return false;
    }
    const utils::Entity mesh = findEntityByName(instance, meshName);
    if (mesh.isNull()) {
        Log("Failed to find entity %s.", printable(meshName));
        return false;
    }
    RenderableManager& rm = engine->getRenderableManager();
    const RenderableManager::Instance renderable = rm.getInstance(mesh);
    // A name can belong to a plain node that carries no renderable, so finding the entity is not
    // enough.
    if (!renderable.isValid()) {
        Log("Invalid renderable");
        return false;
    }
    if (instance->getSkinCount() > 1) {
        Log("%s", kSkinCountWarning);
    }
    const size_t bone = findJoint(*instance, *nameManager, skinIndex, boneName);
    if (bone == kNoJoint) {
        Log("Failed to find bone %s", printable(boneName));
        return false;
    }
    // findJoint found a joint in this skin, so skinIndex is not negative and the cast keeps its
    // value.
    const size_t skin = static_cast<size_t>(skinIndex);
    const utils::Entity joint = instance->getJointsAt(skin)[bone];
    const mat4f& inverseBind = instance->getInverseBindMatricesAt(skin)[bone];

    const TransformManager& tm = engine->getTransformManager();
    // Read from the right, the product below takes a vertex into the joint's frame, applies the
    // host's matrix, goes out to world space and comes back to the mesh's space. With an identity
    // transform it is the joint's ordinary skinning matrix.
    const mat4f& meshWorld = tm.getWorldTransform(tm.getInstance(mesh));
    const mat4f& jointWorld = tm.getWorldTransform(tm.getInstance(joint));
    // The host's matrix acts in the joint's own frame, after the inverse bind matrix.
    const mat4f matrix = ((inverse(meshWorld) * jointWorld) * transform) * inverseBind;
    // One matrix is written at offset `bone`, so the other bones keep theirs.
    rm.setBones(renderable, &matrix, 1, bone);
    return true;
}

bool SceneManager::addBoneAnimation(EntityId entityId, const float* frames, int32_t frameTotal,
        const char* boneName, const char* const* meshNames, int32_t meshCount, float frameMs,
        bool framesInModelSpace) {
    std::lock_guard<std::mutex> lock(mutex);
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return false;
    }
    if (instance->getSkinCount() > 1) {
        Log("%s", kSkinCountWarning);
    }
    // Skin 0 is searched because the component's rest transforms are those of its joints.
    const size_t bone = findJoint(*instance, *nameManager, 0, boneName);
    if (bone == kNoJoint) {
        Log("Failed to find bone %s", printable(boneName));
        return false;
    }
    // A frameTotal of 0 with a positive length passes: the entry then holds no frames, and its
    // duration of 0 ends it at the next update.
    if (!describesFrames(frameMs, frameTotal)) {
        Log("ERROR: frame length %f ms with %d frames does not describe a bone animation.",
                frameMs, frameTotal);
        return false;
    }

    const mat4f& inverseBind = instance->getInverseBindMatricesAt(0)[bone];
    // Placing a frame between these two rotations turns its axes into the bone's bind axes. If
    // bindRotation takes x to y, a turn about the model's x becomes the same turn about y. Both
    // are the same for every frame, so they are computed before the loop.
    const mat4f bindRotation(rotationOf(inverseBind));
    const mat4f bindRotationInverse(rotationOf(inverse(inverseBind)));

    BoneAnimation animation;
    // Without the max, a negative total would widen to an enormous size and the reserve would
    // throw.
    animation.frameTransforms.reserve(static_cast<size_t>(std::max(frameTotal, 0)));
    // `frames` must hold 16 floats for each frame. They are copied, so the entry does not depend
    // on the host's array after the call.
    for (int32_t i = 0; i < frameTotal; ++i) {
        mat4f frame = frameAt(frames, static_cast<size_t>(i));
        if (framesInModelSpace) {
            // Re-expressed about the bone's bind axes, once here rather than every update.
            frame = (bindRotation * frame) * bindRotationInverse;
        }
        animation.frameTransforms.push_back(frame);
    }
    // One missing mesh refuses the whole animation, and the local entry is discarded.
    for (int32_t k = 0; k < meshCount; ++k) {
        const utils::Entity mesh = findEntityByName(instance, meshNames[k]);
        if (mesh.isNull()) {
            Log("Mesh target %s for bone animation could not be found", printable(meshNames[k]));
            return false;
        }
        animation.targetMeshes.push_back(mesh);
    }

    // The start is read after the frames are copied, so the time spent copying does not count as
    // playing time.
    animation.startTime = animationNow();
    animation.loop = false;
    animation.reverse = false;
    // For example, 30 frames of 50 ms last 1.5 s.
    animation.durationSecs = frameMs * static_cast<float>(frameTotal) / 1000.0f;
    animation.boneIndex = bone;
    animation.skinIndex = 0;
    animation.frameCount = frameTotal;
    animation.frameLengthMs = frameMs;

    const utils::Entity root = instance->getRoot();
    if (!animationManager->hasComponent(root)) {
        Log("%s", kNotAnimatable);
        return false;
    }
    animationManager->elementAt<0>(animationManager->getInstance(root))
            .activeBone.push_back(animation);
    return true;
}

// Entries in activeBone and activeGltf stay, so whatever is still playing moves its joints again
// at the next update.
void SceneManager::resetBones(EntityId entityId) {
    std::lock_guard<std::mutex> lock(mutex);
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return;
    }
    const utils::Entity root = instance->getRoot();
    if (!animationManager->hasComponent(root)) {
        Log("%s", kNotAnimatable);
        return;
    }
    const AnimationComponent& component =
            animationManager->elementAt<0>(animationManager->getInstance(root));
    TransformManager& tm = engine->getTransformManager();
    // The rest pose holds skin 0's joints; entry j goes to position j of every skin.
    const std::vector<mat4f>& rest = component.restLocalTransforms;
    for (size_t s = 0, skins = instance->getSkinCount(); s < skins; ++s) {
        const utils::Entity* joints = instance->getJointsAt(s);
        // The smaller count bounds both arrays: with 40 rest entries, a skin of 60 joints has its
        // first 40 set and the others keep their transforms.
        const size_t count = std::min(instance->getJointCountAt(s), rest.size());
        for (size_t j = 0; j < count; ++j) {
            tm.setTransform(tm.getInstance(joints[j]), rest[j]);
        }
    }
    // This gives the bones identity matrices, which show the mesh as modelled. The joint
    // transforms set above count from the next updateBoneMatrices.
    instance->getAnimator()->resetBoneMatrices();
}

} // namespace velkari
