/*
 * Turns one clock reading into poses: for each component the glTF entries drive the animator, bone
 * matrices are refreshed, then morph weights and single joints are written. Each pass works out an
 * entry's elapsed seconds from its start time, drops the entry once finished, and otherwise picks
 * what to show from that time. Bone entries run after the glTF ones, so they replace the transform
 * an animation gave the same joint. updateAnimations takes the scene lock, and the passes below it
 * take none.
 */
#include "AnimationComponentManager.h"

#include "AnimationClock.h"
#include "ElapsedTime.h"
#include "SceneManager.h"

#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <gltfio/Animator.h>
#include <gltfio/FilamentInstance.h>
#include <math/mat4.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>

using namespace filament;
using namespace filament::gltfio;
using filament::math::mat4f;

namespace velkari {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// The end itself counts as finished: an entry of 2 s is done at elapsed 2.0. One of zero length
// that does not loop is done as soon as elapsed reaches 0.
bool isFinished(const AnimationStatus& entry, float elapsed) noexcept {
    return !entry.loop && elapsed >= entry.durationSecs;
}

// The animator indexes its table without a bound test, so only indices it has reach it.
bool animatorHas(const Animator& animator, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < animator.getAnimationCount();
}

// Position in frames at elapsed. False when the frame length gives no usable position (zero,
// negative, infinite or NaN length, or a position past what an int32 frame index holds), so that
// nothing divides by zero and no frame is made up.
bool framePosition(float elapsed, float frameLengthMs, float& position) noexcept {
    // The test is negated so that NaN, which fails every ordering comparison, is refused too.
    if (!(frameLengthMs > 0.0f) || !std::isfinite(frameLengthMs)) {
        return false;
    }
    // For example, 0.25 s at 100 ms a frame is position 2.5, half way from frame 2 to frame 3.
    position = elapsed * 1000.0f / frameLengthMs;
    return position >= 0.0f && position < 2147483648.0f; // 2^31: every float below fits
}

// The frame index at a position, wrapped by frameCount when it is not 0.
int32_t frameAt(float position, int32_t frameCount) noexcept {
    // Needs a position that framePosition accepted, or the conversion is undefined. With 4 frames,
    // position 9.5 is cut to 9 and wraps to 1.
    int32_t frame = static_cast<int32_t>(position);
    if (frameCount != 0) {
        frame %= frameCount;
    }
    return frame;
}

// (1 - t) a + t b on the sixteen elements: no decomposition into rotation and translation.
mat4f blend(const mat4f& a, const mat4f& b, float t) noexcept {
    mat4f result;
    for (size_t column = 0; column < 4; column++) {
        result[column] = a[column] * (1.0f - t) + b[column] * t;
    }
    return result;
}

void updateGltf(AnimationComponent& c, Animator& animator, TimePoint now) {
    // Walks from the back so that erasing entry k leaves the indices still to visit unchanged.
    // Where two animations drive the same node, the one nearer the front is applied last and wins.
    for (size_t k = c.activeGltf.size(); k-- > 0;) {
        const GltfAnimation& g = c.activeGltf[k];
        const float elapsed = elapsedSecs(now, g.startTime);
        const bool known = animatorHas(animator, g.animationIndex);
        // A negative index widens to a huge value here, so each use below depends on `known`.
        const auto index = static_cast<size_t>(static_cast<int64_t>(g.animationIndex));
        if (!isFinished(g, elapsed)) {
            if (!known) {
                continue;
            }
            animator.applyAnimation(index, elapsed);
            // The fade blends with the pose just written, so it must follow applyAnimation. With
            // fadeSecs 0.5 and elapsed 0.2 the weight is 0.4, and the outgoing animation keeps
            // moving from the time it had reached.
            if (c.fadeFromIndex != -1 && elapsed < c.fadeSecs &&
                    animatorHas(animator, c.fadeFromIndex)) {
                animator.applyCrossFade(static_cast<size_t>(c.fadeFromIndex),
                        c.fadeFromTimeSecs + elapsed, elapsed / c.fadeSecs);
            }
            continue;
        }
        // The animator wraps a time equal to the duration back to the start: end one ms early.
        if (known) {
            // An animation of 2 s is left posed at 1.999 s.
            const auto endTime = static_cast<float>(static_cast<double>(g.durationSecs) - 0.001);
            animator.applyAnimation(index, endTime);
            animator.updateBoneMatrices();
        }
        // `g` refers into this vector and must not be read after the erase.
        c.activeGltf.erase(c.activeGltf.begin() + static_cast<std::ptrdiff_t>(k));
        // The fade belongs to the component and not to one entry, so the end of any entry clears
        // it.
        c.fadeFromIndex = -1;
    }
}

void updateMorph(AnimationComponent& c, RenderableManager& rm, TimePoint now) {
    for (size_t k = c.activeMorph.size(); k-- > 0;) {
        const MorphAnimation& m = c.activeMorph[k];
        const float elapsed = elapsedSecs(now, m.startTime);
        // Nothing is written on the way out: the mesh keeps the weights applied last.
        if (isFinished(m, elapsed)) {
            c.activeMorph.erase(c.activeMorph.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        float position = 0.0f;
        const size_t n = m.morphTargetIndices.size();
        // The test for n == 0 also protects the division by n below.
        if (n == 0 || !framePosition(elapsed, m.frameLengthMs, position)) {
            continue;
        }
        const int32_t frame = frameAt(position, m.frameCount);
        // The quotient is the number of whole frames held: 12 weights over 3 targets make 4
        // frames, so frame 3 is the last accepted. This also bounds a frame left unwrapped by a
        // frameCount of 0.
        if (frame < 0 || static_cast<size_t>(frame) >= m.frameWeights.size() / n) {
            continue;
        }
        const size_t base = static_cast<size_t>(frame) * n;
        const RenderableManager::Instance renderable = rm.getInstance(m.targetEntity);
        // Weights go out one at a time because the target indices need not be adjacent or in
        // order.
        for (size_t j = 0; j < n; j++) {
            const int32_t target = m.morphTargetIndices[j];
            // The engine takes one weight at offsets 0 to 255 only.
            if (target < 0 || target > 255) {
                continue;
            }
            rm.setMorphWeights(renderable, &m.frameWeights[base + j], 1,
                    static_cast<size_t>(target));
        }
    }
}

void updateBones(AnimationComponent& c, Animator& animator, TransformManager& tm, TimePoint now) {
    for (size_t k = c.activeBone.size(); k-- > 0;) {
        const BoneAnimation& b = c.activeBone[k];
        const float elapsed = elapsedSecs(now, b.startTime);
        if (isFinished(b, elapsed)) {
            c.activeBone.erase(c.activeBone.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        float position = 0.0f;
        if (framePosition(elapsed, b.frameLengthMs, position)) {
            const int32_t cur = frameAt(position, b.frameCount);
            const float delta = position - static_cast<float>(cur);
            // The last frame holds.
            const int32_t next =
                    int64_t(cur) < int64_t(b.frameCount) - 1 ? cur + 1 : cur;
            const size_t frames = b.frameTransforms.size();
            const utils::Entity* joints = c.instance->getJointsAt(b.skinIndex);
            // `next` is never below `cur`, so a lower bound on one and an upper bound on the other
            // cover both. The joint must exist in the rest pose as well as in the skin.
            const bool inRange = cur >= 0 && static_cast<size_t>(next) < frames &&
                                 b.boneIndex < c.restLocalTransforms.size() && joints &&
                                 b.boneIndex < c.instance->getJointCountAt(b.skinIndex);
            if (inRange) {
                const mat4f& rest = c.restLocalTransforms[b.boneIndex];
                // Each pose is built from the rest transform and not from the current one, so
                // updates do not accumulate.
                const mat4f from = rest * b.frameTransforms[static_cast<size_t>(cur)];
                const mat4f to = rest * b.frameTransforms[static_cast<size_t>(next)];
                tm.setTransform(tm.getInstance(joints[b.boneIndex]), blend(from, to, delta));
            }
        }
        // Bone matrices are computed from the joints' transforms, so a moved joint reaches the
        // skin only after this call.
        animator.updateBoneMatrices();
    }
}

} // namespace

void AnimationComponentManager::update() {
    const TimePoint now = animationNow();
    for (Instance slot = begin(); slot < end(); slot++) {
        AnimationComponent& c = elementAt<0>(slot);
        Animator& animator = *c.instance->getAnimator();
        updateGltf(c, animator, now);
        // With no bone entry playing, this is the call that carries the glTF pose to the skin.
        animator.updateBoneMatrices();
        updateMorph(c, renderableManager, now);
        updateBones(c, animator, transformManager, now);
    }
}

// The calls that add or remove entries take the same mutex, so the lists cannot change while the
// passes walk and erase them.
void SceneManager::updateAnimations() {
    std::lock_guard<std::mutex> lock(mutex);
    animationManager->update();
}

} // namespace velkari
