/*
 * Drives the morph targets of a mesh found by name. setMorphTargetWeights hands weights to the
 * renderable at once, while setMorphAnimationBuffer checks and copies a block of frames into the
 * instance's active morph list, where the update pass plays them. getMorphTargetNames lists names
 * in target order, so a position in its result is the index the buffered call takes. The buffered
 * call needs an animation component on the instance's root and holds the scene lock.
 */
#include "SceneManager.h"

#include "AnimationClock.h"
#include "AnimationComponentManager.h"
#include "AnimationLines.h"
#include "Log.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace filament;
using filament::gltfio::FilamentAsset;
using filament::gltfio::FilamentInstance;

namespace velkari {

namespace {

// The engine holds weights for targets 0 to 255 only.
constexpr int32_t kMaxMorphTargets = 256;

// The frame count a float quotient gives, cut toward zero. A quotient that is not a number (a
// frame length of 0) gives 0, and so does one outside the 32-bit range (frame totals near 2^31),
// whose conversion would be undefined.
int32_t truncatedFrameCount(float quotient) noexcept {
    // The bound is the largest float below 2^31, and the negated test sends NaN down this branch
    // too. A quotient of 162.9 is cut to 162.
    if (!(std::fabs(quotient) < 2147483520.0f)) {
        return 0;
    }
    return static_cast<int32_t>(quotient);
}

} // namespace

// Weight i goes to target i, starting from target 0; targets from `count` on keep the weights they
// had.
void SceneManager::setMorphTargetWeights(EntityId entityId, const char* meshName,
        const float* weights, int32_t count) {
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return;
    }
    const utils::Entity mesh = findEntityByName(instance, meshName);
    if (mesh.isNull()) {
        Log("Warning: failed to find entity %s", printable(meshName));
        return;
    }
    RenderableManager& rm = engine->getRenderableManager();
    const RenderableManager::Instance renderable = rm.getInstance(mesh);
    if (!renderable.isValid()) {
        Log("Warning: failed to find renderable instance for entity %s", printable(meshName));
        return;
    }
    // A count above 256, or a negative one widened, is the engine's precondition failure.
    rm.setMorphWeights(renderable, weights, static_cast<size_t>(static_cast<int64_t>(count)), 0);
}

// `weights` must hold frameTotal * targetCount floats, frame after frame, and `targetIndices`
// targetCount entries. Both are copied, so the arrays need to last only for the call.
bool SceneManager::setMorphAnimationBuffer(EntityId entityId, const char* meshName,
        const float* weights, const int32_t* targetIndices, int32_t targetCount,
        int32_t frameTotal, float frameMs) {
    std::lock_guard<std::mutex> lock(mutex);
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return false;
    }
    const utils::Entity mesh = findEntityByName(instance, meshName);
    if (mesh.isNull()) {
        Log("ERROR: failed to find entity %s", printable(meshName));
        return false;
    }
    const utils::Entity root = instance->getRoot();
    if (!animationManager->hasComponent(root)) {
        Log("%s", kNotAnimatable);
        return false;
    }
    if (!describesFrames(frameMs, frameTotal)) {
        Log("ERROR: frame length %f ms with %d frames does not describe a morph animation.",
                frameMs, frameTotal);
        return false;
    }
    if (targetCount < 0) {
        Log("ERROR: morph target count %d must not be negative.", targetCount);
        return false;
    }
    // One bad index refuses the whole buffer here, whereas the update would silently skip that
    // column on every pass.
    for (int32_t j = 0; j < targetCount; ++j) {
        if (targetIndices[j] < 0 || targetIndices[j] >= kMaxMorphTargets) {
            Log("ERROR: morph target index %d is outside 0 to %d.", targetIndices[j],
                    kMaxMorphTargets - 1);
            return false;
        }
    }

    MorphAnimation animation;
    animation.targetEntity = mesh;
    // The product is formed in 64 bits: 10,000,000 frames of 256 targets are 2,560,000,000
    // weights, more than an int32 holds. A product of zero or less copies nothing, and the update
    // then finds no frame to apply.
    const int64_t weightCount = int64_t(frameTotal) * int64_t(targetCount);
    if (weightCount > 0) {
        animation.frameWeights.assign(weights, weights + weightCount);
    }
    animation.frameLengthMs = frameMs;
    animation.morphTargetIndices.assign(targetIndices, targetIndices + targetCount);
    // Single precision throughout, the product first: 100 ms x 163 frames gives 16.299999 s, and
    // the frame count recomputed from it is 162.
    animation.durationSecs = frameMs * static_cast<float>(frameTotal) / 1000.0f;
    animation.startTime = animationNow();
    // This count can differ from frameTotal, while frameWeights still holds every frame given.
    animation.frameCount = truncatedFrameCount(animation.durationSecs * 1000.0f / frameMs);

    // The hasComponent test above is what makes this lookup valid, and the lock keeps it so.
    AnimationComponent& component =
            animationManager->elementAt<0>(animationManager->getInstance(root));
    // The entry joins those already playing. The update walks the list from the back, so if two
    // entries drive the same target of one mesh, the older one writes last and its weight shows.
    component.activeMorph.push_back(animation);
    return true;
}

std::unique_ptr<std::vector<std::string>> SceneManager::getMorphTargetNames(EntityId entityId,
        const char* meshName) {
    // The result is never null: an unknown entity, a null name or a name without a match gives an
    // empty list.
    auto names = std::make_unique<std::vector<std::string>>();
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance || !meshName) {
        return names;
    }
    // Over the whole asset: every instance shares its meshes' target names.
    const FilamentAsset* asset = instance->getAsset();
    const utils::Entity* entities = asset->getEntities();
    for (size_t k = 0, n = asset->getEntityCount(); k < n; ++k) {
        const char* name = asset->getName(entities[k]);
        if (!name || std::strcmp(name, meshName) != 0) {
            continue;
        }
        const size_t targets = asset->getMorphTargetCountAt(entities[k]);
        names->reserve(targets);
        for (size_t t = 0; t < targets; ++t) {
            const char* target = asset->getMorphTargetNameAt(entities[k], t);
            // A target without a name still takes a place, which keeps position t equal to target
            // index t.
            names->emplace_back(target ? target : "");
        }
        // The first entity with the name is used, so a second one of the same name adds nothing.
        break;
    }
    return names;
}

} // namespace velkari
