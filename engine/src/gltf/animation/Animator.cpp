/*
 * Implements the public Animator as a thin shell that forwards to an FAnimator it owns.
 * createAnimator() allocates both objects, and deleting the Animator deletes the FAnimator with
 * it.
 */
#include <gltfio/Animator.h>

#include "gltf/animation/FAnimator.h"

namespace filament::gltfio {

Animator* createAnimator(AnimatorInputs inputs) {
    return new Animator(new FAnimator(std::move(inputs)));
}

void destroyAnimator(Animator* animator) noexcept {
    delete animator;
}

Animator::~Animator() {
    delete mImpl;
}

void Animator::applyAnimation(size_t animationIndex, float time) const {
    mImpl->applyAnimation(animationIndex, time);
}

void Animator::applyCrossFade(size_t previousAnimIndex, float previousAnimTime, float alpha) {
    mImpl->applyCrossFade(previousAnimIndex, previousAnimTime, alpha);
}

void Animator::updateBoneMatrices() {
    mImpl->updateBoneMatrices();
}

void Animator::resetBoneMatrices() {
    mImpl->resetBoneMatrices();
}

size_t Animator::getAnimationCount() const {
    return mImpl->getAnimationCount();
}

float Animator::getAnimationDuration(size_t animationIndex) const {
    const AnimationClip* clip = mImpl->getClip(animationIndex);
    // An index past the last clip gives a duration of 0.
    return clip ? clip->duration : 0.0f;
}

const char* Animator::getAnimationName(size_t animationIndex) const {
    const AnimationClip* clip = mImpl->getClip(animationIndex);
    // An unknown index gives an empty string. Otherwise the pointer belongs to the shared
    // AnimationData and is valid while that clip's name is unchanged.
    return clip ? clip->name.c_str() : "";
}

} // namespace filament::gltfio
