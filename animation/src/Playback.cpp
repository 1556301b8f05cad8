/*
 * Starts, stops and poses the glTF animations of an instance. playAnimation and stopAnimation edit
 * the component's activeGltf list under the scene lock, and the update pass later turns that list
 * into poses; playAnimation also sets the fade fields that pass reads. setAnimationFrame goes past
 * the list and poses the animator directly. The duration and name queries read the animator and
 * change nothing.
 */
#include "SceneManager.h"

#include "AnimationClock.h"
#include "AnimationComponentManager.h"
#include "ElapsedTime.h"
#include "AnimationLines.h"
#include "Log.h"

#include <gltfio/Animator.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>

using namespace filament::gltfio;

namespace velkari {

namespace {

// Host frame numbers count at this fixed rate.
constexpr double kFramesPerSecond = 60.0;

// The animator reads its table at the index without a bound test: an index it does not have is
// reported here and goes no further.
bool checkAnimationIndex(const Animator& animator, int32_t animationIndex) {
    const size_t count = animator.getAnimationCount();
    if (animationIndex >= 0 && static_cast<size_t>(animationIndex) < count) {
        return true;
    }
    Log("ERROR: glTF animation index %d is out of range; the instance has %zu animations.",
            animationIndex, count);
    return false;
}

} // namespace

// Every refusal returns before the component is changed, so a rejected call leaves what was
// playing, and any fade, as it was.
void SceneManager::playAnimation(EntityId entityId, int32_t animationIndex, bool loop,
        bool reverse, bool replaceActive, float crossfade) {
    std::lock_guard<std::mutex> lock(mutex);

    if (animationIndex < 0) {
        Log("ERROR: glTF animation index must be greater than zero.");
        return;
    }
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return;
    }
    const utils::Entity root = instance->getRoot();
    if (!animationManager->hasComponent(root)) {
        Log("%s", kNotAnimatable);
        return;
    }
    Animator& animator = *instance->getAnimator();
    if (!checkAnimationIndex(animator, animationIndex)) {
        return;
    }
    AnimationComponent& component = animationManager->elementAt<0>(animationManager->getInstance(root));

    if (replaceActive) {
        if (!component.activeGltf.empty()) {
            // The fade comes from the entry started last, at the time it had played.
            const GltfAnimation& last = component.activeGltf.back();
            component.fadeFromIndex = last.animationIndex;
            component.fadeSecs = crossfade;
            // Suppose the last entry started 1.2 s ago and crossfade is 0.3. When the new entry
            // has played 0.1 s, the update poses the old animation at 1.3 s and gives the new one
            // a weight of a third.
            component.fadeFromTimeSecs = elapsedSecs(animationNow(), last.startTime);
            // `last` refers into this vector, so its fields must be read before the clear.
            component.activeGltf.clear();
        } else {
            // With nothing to fade from, -1 keeps the values of an earlier fade from acting on the
            // new entry.
            component.fadeFromIndex = -1;
            component.fadeSecs = 0.0f;
        }
    } else {
        // The component holds a single set of fade fields, describing one outgoing animation. A
        // crossfade of zero or less is accepted and simply ignored.
        if (crossfade > 0.0f) {
            Log("ERROR: crossfade only supported when replaceActive is true.");
            return;
        }
        // Adding an entry beside others also ends a fade still in progress.
        component.fadeFromIndex = -1;
        component.fadeSecs = 0.0f;
    }

    GltfAnimation entry;
    entry.animationIndex = animationIndex;
    entry.startTime = animationNow();
    entry.loop = loop;
    entry.reverse = reverse;
    // The length is stored with the entry, and the update compares elapsed time with it to end the
    // entry. One animation can be in the list several times, each with its own start.
    entry.durationSecs = animator.getAnimationDuration(static_cast<size_t>(animationIndex));
    component.activeGltf.push_back(entry);
}

// All entries with the index go, however often it was started, and an index that is not playing
// changes nothing. No pose is written, so the model stays as last posed.
void SceneManager::stopAnimation(EntityId entityId, int32_t animationIndex) {
    std::lock_guard<std::mutex> lock(mutex);

    FilamentInstance* instance = getInstanceByEntityId(entityId);
    if (!instance) {
        return;
    }
    const utils::Entity root = instance->getRoot();
    if (!animationManager->hasComponent(root)) {
        return;
    }
    auto& active = animationManager->elementAt<0>(animationManager->getInstance(root)).activeGltf;
    active.erase(std::remove_if(active.begin(), active.end(),
                         [animationIndex](const GltfAnimation& entry) {
                             return entry.animationIndex == animationIndex;
                         }),
            active.end());
}

// This poses the model once and adds no entry. Animations still in the active list write over the
// shared nodes at the next update.
void SceneManager::setAnimationFrame(EntityId entityId, int32_t animationIndex,
        int32_t animationFrame) {
    FilamentInstance* instance = getInstanceByEntityId(entityId);
    if (!instance) {
        return;
    }
    Animator& animator = *instance->getAnimator();
    if (!checkAnimationIndex(animator, animationIndex)) {
        return;
    }
    if (animationFrame < 0) {
        Log("ERROR: animation frame %d must not be negative.", animationFrame);
        return;
    }
    // The rate is a double, so the division keeps its fraction: frame 90 is 1.5 s and frame 1
    // about 0.0167 s.
    const auto time = static_cast<float>(animationFrame / kFramesPerSecond);
    animator.applyAnimation(static_cast<size_t>(animationIndex), time);
    // applyAnimation moves the nodes, and the skin follows once the bone matrices are recomputed
    // from them, so this call comes second.
    animator.updateBoneMatrices();
}

// A result of -1 marks either failure, an unknown id or an index out of range. The id is looked up
// among instances, with no fallback to assets.
float SceneManager::getAnimationDuration(EntityId entityId, int32_t animationIndex) {
    auto found = instancesById.find(entityId);
    if (found == instancesById.end()) {
        Log("ERROR: asset not found for entity id.");
        return -1.0f;
    }
    Animator& animator = *found->second->getAnimator();
    if (!checkAnimationIndex(animator, animationIndex)) {
        return -1.0f;
    }
    return animator.getAnimationDuration(static_cast<size_t>(animationIndex));
}

std::unique_ptr<std::vector<std::string>> SceneManager::getAnimationNames(EntityId entityId) {
    auto names = std::make_unique<std::vector<std::string>>();
    // The id may name an instance or an asset. Instances are tried first, and an asset stands for
    // the one its getInstance returns.
    FilamentInstance* instance = nullptr;
    auto foundInstance = instancesById.find(entityId);
    if (foundInstance != instancesById.end()) {
        instance = foundInstance->second;
    } else {
        auto foundAsset = assetsById.find(entityId);
        if (foundAsset != assetsById.end()) {
            instance = foundAsset->second->getInstance();
        }
    }
    if (!instance) {
        Log("Could not resolve entity ID %d to FilamentInstance or FilamentAsset", entityId);
        return names;
    }
    const Animator& animator = *instance->getAnimator();
    for (size_t index = 0; index < animator.getAnimationCount(); index++) {
        const char* name = animator.getAnimationName(index);
        // An unnamed animation gives an empty string and is not skipped, so a position in the list
        // is the index that playAnimation takes.
        names->emplace_back(name ? name : "");
    }
    return names;
}

} // namespace velkari
