#ifndef GLTFIO_ANIMATOR_H
#define GLTFIO_ANIMATOR_H

#include <cstddef>

namespace filament::gltfio {

class FAnimator;
class FFilamentAsset;
class FFilamentInstance;
struct AnimatorInputs;

/**
 * Plays the glTF animations of one instance and keeps its skinning matrices up to date. Obtained
 * from FilamentInstance::getAnimator(); owned by the instance's asset.
 *
 * Per frame: applyAnimation(current, t), optionally applyCrossFade(previous, t', alpha), then
 * updateBoneMatrices().
 */
class Animator {
public:
    /**
     * Poses the nodes and morph weights that animation `animationIndex` drives, at `time` seconds
     * wrapped by the animation's duration. An index out of range does nothing.
     */
    void applyAnimation(size_t animationIndex, float time) const;

    /**
     * Blends the pose just applied (weight alpha) with animation `previousAnimIndex` at
     * `previousAnimTime` (weight 1 - alpha), on what the previous animation drives.
     */
    void applyCrossFade(size_t previousAnimIndex, float previousAnimTime, float alpha);

    // For every renderable a skin deforms: inverse(world(renderable)) · world(joint) · inverseBind.
    void updateBoneMatrices();

    // Every bone of every renderable the instance's skins deform becomes the identity.
    void resetBoneMatrices();

    size_t getAnimationCount() const;
    // In seconds; 0 for an index out of range.
    float getAnimationDuration(size_t animationIndex) const;
    // "" when unnamed or out of range.
    const char* getAnimationName(size_t animationIndex) const;

    Animator(Animator const&) = delete;
    Animator& operator=(Animator const&) = delete;

private:
    friend Animator* createAnimator(AnimatorInputs inputs);
    friend void destroyAnimator(Animator* animator) noexcept;
    friend class FFilamentAsset;
    friend class FFilamentInstance;

    explicit Animator(FAnimator* impl) noexcept : mImpl(impl) {}
    ~Animator();

    FAnimator* mImpl;
};

} // namespace filament::gltfio

#endif // GLTFIO_ANIMATOR_H
