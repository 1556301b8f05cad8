/*
 * Poses one glTF instance from keyframe clips, fades one clip into another and turns joint
 * transforms into skinning matrices. A frame samples a clip into local transforms and morph
 * weights, then refreshes the world transforms of the posed nodes in one pass; a cross-fade
 * repeats this on top of a pose already applied. Bone matrices are built from world transforms, so
 * they must be updated after the posing calls of the frame. Transform and renderable lookups are
 * kept between frames and dropped when the managers' slot generations change. Animators that share
 * memory are also linked in creation order, which lets each one ask the cache for the state of the
 * next.
 */
#include "gltf/animation/FAnimator.h"

#include "gltf/animation/Sampling.h"

#include "core/FRenderableManager.h"
#include "core/FTransformManager.h"
#include "core/MatrixProduct.h"
#include "core/Prefetch.h"

#include <gltfio/math.h>

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace filament::gltfio {

using namespace math;
using utils::Entity;

namespace {

// The same path values index NodeTrack::sampler, which holds T, R, S in that order, so the three
// transform bits are 1, 2 and 4 and their mask is 7.
constexpr uint8_t bit(ChannelPath path) noexcept {
    return uint8_t(1u << uint8_t(path));
}
constexpr uint8_t kTransformPaths =
        bit(ChannelPath::Translation) | bit(ChannelPath::Rotation) | bit(ChannelPath::Scale);

// Floats of the largest value any sampler produces, so one buffer serves every channel.
size_t largestValue(const AnimationData* data) noexcept {
    // Starting at 4 leaves room for a quaternion and keeps the reads of v[0] to v[2] in poseClip
    // inside the buffer, even with no clips at all.
    size_t largest = 4;
    if (data) {
        for (const AnimationClip& clip : data->clips) {
            for (const AnimationSampler& s : clip.samplers) largest = std::max<size_t>(largest, s.components);
        }
    }
    return largest;
}

// decomposeMatrix's scale, computed the same way, for a node whose rotation is about to be
// replaced. The elements are read one by one: the products and sums are those of length, cross
// and dot, in their order.
float3 scaleOf(const mat4f& m) noexcept {
    const float* c0 = &m[0][0];
    const float* c1 = &m[1][0];
    const float* c2 = &m[2][0];
    const float x = c1[1] * c2[2] - c1[2] * c2[1];
    const float y = c1[2] * c2[0] - c1[0] * c2[2];
    const float z = c1[0] * c2[1] - c1[1] * c2[0];
    // The determinant as c0 · (c1 × c2). Below zero the matrix mirrors, and the sign goes on all
    // three axes: columns (-2,0,0), (0,1,0), (0,0,1) give -2 and so the scale (-2,-1,-1).
    const float det = 0.0f + c0[0] * x + c0[1] * y + c0[2] * z;
    const float s0 = std::sqrt(0.0f + c0[0] * c0[0] + c0[1] * c0[1] + c0[2] * c0[2]);
    const float s1 = std::sqrt(0.0f + c1[0] * c1[0] + c1[1] * c1[1] + c1[2] * c1[2]);
    const float s2 = std::sqrt(0.0f + c2[0] * c2[0] + c2[1] * c2[1] + c2[2] * c2[2]);
    return det < 0.0f ? float3{ -s0, -s1, -s2 } : float3{ s0, s1, s2 };
}

// composeMatrix(t, q, s), written element by element into `out`: the per-frame pose builds no
// matrix of its own to copy.
void composeInto(float* out, float tx, float ty, float tz, const quatf& q, float sx, float sy,
        float sz) noexcept {
    // Indexing a quaternion gives x, y, z, w, although its constructor takes w first. The output
    // is column-major, each rotation column times its own scale: a quarter turn about z (z = w =
    // √½) with sx = 2 makes the first column (0, 2, 0). The terms take q as unit length.
    const float x = q[0];
    const float y = q[1];
    const float z = q[2];
    const float w = q[3];
    out[0] = (1 - 2 * (y * y + z * z)) * sx;
    out[1] = (2 * (x * y + z * w)) * sx;
    out[2] = (2 * (x * z - y * w)) * sx;
    out[3] = 0.0f;
    out[4] = (2 * (x * y - z * w)) * sy;
    out[5] = (1 - 2 * (x * x + z * z)) * sy;
    out[6] = (2 * (y * z + x * w)) * sy;
    out[7] = 0.0f;
    out[8] = (2 * (x * z + y * w)) * sz;
    out[9] = (2 * (y * z - x * w)) * sz;
    out[10] = (1 - 2 * (x * x + y * y)) * sz;
    out[11] = 0.0f;
    out[12] = tx;
    out[13] = ty;
    out[14] = tz;
    out[15] = 1.0f;
}

} // namespace

// Members are initialized in the order the class declares them, and this list depends on it:
// shared() needs mInputs and mOwnShared, and plans() has to run before samplerCount(), which is 0
// until the clips are planned.
FAnimator::FAnimator(AnimatorInputs inputs)
        : mInputs(std::move(inputs)),
          mOwnShared(mInputs.shared ? nullptr : std::make_unique<AnimatorShared>()),
          mPlans(&shared().plans(mInputs.animations, mInputs.nodes.size())),
          mCursors(shared().samplerCount(), 0, shared().memory()),
          mNodeTransforms(mInputs.nodes.size(), TransformManager::Instance{}, shared().memory()),
          mJoints(shared().memory()),
          mSkinTargets(shared().memory()),
          mChanged(shared().memory()),
          mValues(largestValue(mInputs.animations), 0.0f),
          mStashOfNode(mInputs.nodes.size(), -1) {
    // Without an engine mTransforms stays null, and the frame methods return before they use it.
    if (mInputs.engine) {
        mTransforms = &downcast(mInputs.engine->getTransformManager());
    }
    // Sized now, so that frames take nothing more from the shared memory unless a skin gains targets.
    if (mInputs.skins) {
        // The inner vectors take over the memory resource of the outer ones, so their storage
        // comes from the shared memory too. That memory is monotonic: a vector that outgrows its
        // reserve leaves the old block occupied until the whole resource goes.
        mJoints.resize(mInputs.skins->size());
        mSkinTargets.resize(mInputs.skins->size());
        for (size_t s = 0; s < mInputs.skins->size(); s++) {
            mJoints[s].reserve((*mInputs.skins)[s].joints.size());
            mSkinTargets[s].reserve((*mInputs.skins)[s].targets.size());
        }
    }
    // Enough for any frame, because a pose or a blend adds a node at most once.
    mChanged.reserve(mInputs.nodes.size());
    // Appends this animator to the doubly linked list. Its neighbour keeps a raw pointer to it, so
    // the object must stay at this address until the destructor unlinks it.
    mMadeBefore = shared().newest();
    if (mMadeBefore) mMadeBefore->mMadeAfter = this;
    shared().setNewest(this);
}

FAnimator::~FAnimator() {
    // Joins the two neighbours, in whatever order animators go: with A, B, C made in turn,
    // removing B links A to C, and removing C afterwards makes A the newest. The body runs before
    // any member is destroyed, so shared() still works here, but a shared object passed in must
    // still be alive.
    if (mMadeBefore) mMadeBefore->mMadeAfter = mMadeAfter;
    if (mMadeAfter) mMadeAfter->mMadeBefore = mMadeBefore;
    if (shared().newest() == this) shared().setNewest(mMadeBefore);
}

void FAnimator::prefetchNextAnimator() const noexcept {
    // Asks only for the object's own bytes and reads none of them; following its pointers now
    // would wait on the very lines being fetched.
    if (mMadeAfter) core::prefetchLines(mMadeAfter, sizeof(FAnimator));
}

void FAnimator::prefetchNextPose() const noexcept {
    const FAnimator* next = mMadeAfter;
    if (!next) return;
    // The head of its list of skins, in its instance, which prefetchNextSkins reads.
    if (next->mInputs.skins) core::prefetchLine(next->mInputs.skins);
    // Until the next animator has bound its nodes once, its slot span and instances hold nothing
    // worth fetching.
    if (!next->mBound || !mTransforms) return;
    mTransforms->prefetchLocals(next->mSlotSpan[0], next->mSlotSpan[1]);
    core::prefetchLines(next->mCursors.data(), next->mCursors.size() * sizeof(size_t));
    core::prefetchLines(next->mNodeTransforms.data(),
            next->mNodeTransforms.size() * sizeof(TransformManager::Instance));
}

void FAnimator::prefetchNextSkins() const noexcept {
    const FAnimator* next = mMadeAfter;
    if (!next || !next->mInputs.skins) return;
    const std::vector<SkinBinding>& skins = *next->mInputs.skins;
    core::prefetchLines(skins.data(), skins.size() * sizeof(SkinBinding));
}

void FAnimator::prefetchNextSkinEntities() const noexcept {
    const FAnimator* next = mMadeAfter;
    if (!next || !next->mInputs.skins) return;
    for (const SkinBinding& skin : *next->mInputs.skins) {
        core::prefetchLines(skin.joints.data(), skin.joints.size() * sizeof(Entity));
        core::prefetchLines(skin.targets.data(), skin.targets.size() * sizeof(Entity));
    }
}

size_t FAnimator::getAnimationCount() const noexcept {
    return mInputs.animations ? mInputs.animations->clips.size() : 0;
}

const AnimationClip* FAnimator::getClip(size_t animationIndex) const noexcept {
    // With no animation data the count is 0, so no index passes and the null pointer is never
    // followed.
    return animationIndex < getAnimationCount() ? &mInputs.animations->clips[animationIndex] : nullptr;
}

Entity FAnimator::nodeEntity(uint32_t node) const noexcept {
    return node < mInputs.nodes.size() ? mInputs.nodes[node] : Entity{};
}

void FAnimator::bindNodes() {
    // Instances stay good until a transform component is created or destroyed anywhere.
    if (mBound && mBoundAt == mTransforms->getSlotGeneration()) return;
    TransformManager::Instance first, last;
    for (size_t n = 0; n < mInputs.nodes.size(); n++) {
        const TransformManager::Instance ti = mTransforms->getInstance(mInputs.nodes[n]);
        mNodeTransforms[n] = ti;
        if (!ti.isValid()) continue;
        // Both ends start invalid, so the first valid instance sets both, and later ones only
        // widen the range.
        if (!first.isValid() || ti < first) first = ti;
        if (!last.isValid() || ti > last) last = ti;
    }
    // Slots scattered far apart are not worth asking for as one span.
    const bool compact = first.isValid() && size_t(last - first) < 2 * mInputs.nodes.size();
    // For 10 nodes, slots 40 to 58 are 18 apart, under the limit of 20, and are kept as a span; 40
    // to 60 are not. The span only steers prefetching, so dropping it changes no pose.
    mSlotSpan[0] = compact ? first : TransformManager::Instance{};
    mSlotSpan[1] = compact ? last : TransformManager::Instance{};
    mBoundAt = mTransforms->getSlotGeneration();
    mBound = true;
}

void FAnimator::applyAnimation(size_t animationIndex, float time) {
    prefetchNextAnimator();
    // poseClip appends, so entries left from an earlier call would be updated again.
    mChanged.clear();
    poseClip(animationIndex, time);
    updateWorlds();
    prefetchNextPose();
}

void FAnimator::updateWorlds() {
    if (!mTransforms || mChanged.empty()) return;   // nothing was posed
    // With many instances, this one's worlds and links are out of cache by now: ask for all of
    // them before the walk, which would otherwise wait for them one by one.
    mTransforms->prefetchWorlds(mSlotSpan[0], mSlotSpan[1]);
    mTransforms->updateWorldTransforms(mChanged.data(), mChanged.size());
    mChanged.clear();
}

void FAnimator::poseClip(size_t animationIndex, float time) {
    const AnimationClip* clip = getClip(animationIndex);
    if (!clip || !mInputs.engine) return;
    RenderableManager& rm = mInputs.engine->getRenderableManager();
    const ClipPlan& plan = (*mPlans)[animationIndex];
    // Each clip has its own run of cursors: if the first clip has 3 samplers, the second starts at
    // cursor 3. Below, cursors are indexed by the sampler's number within the clip.
    size_t* cursors = mCursors.data() + plan.firstCursor;

    // A time equal to the duration poses the start.
    if (clip->duration > 0.0f) {
        // 2.5 s in a 1 s clip becomes 0.5 s. The sign is kept, so a negative time lies before a
        // first keyframe at 0 and samples that keyframe. A zero duration is left out because fmod
        // by zero gives NaN.
        time = std::fmod(time, clip->duration);
    }
    float* v = mValues.data();
    bindNodes();
    // With many instances, this one's local transforms are out of cache: ask for all of them
    // before the loop needs them one by one.
    mTransforms->prefetchLocals(mSlotSpan[0], mSlotSpan[1]);
    for (const NodeTrack& track : plan.nodes) {
        // A node past this instance's, or without an entity or a transform in it, is not posed.
        if (track.node >= mNodeTransforms.size()) continue;
        const TransformManager::Instance ti = mNodeTransforms[track.node];
        if (!ti.isValid()) continue;
        const int32_t ts = track.sampler[uint8_t(ChannelPath::Translation)];
        const int32_t rs = track.sampler[uint8_t(ChannelPath::Rotation)];
        const int32_t ss = track.sampler[uint8_t(ChannelPath::Scale)];
        // What the channels leave alone comes from the current local transform.
        float3 t, s;
        quatf r;
        const mat4f& local = mTransforms->getTransform(ti);
        // A full decomposition is needed only when the rotation must be recovered from the matrix.
        // Otherwise the translation is read from the last column and the scale from the other
        // three, and the scale is skipped when a channel is about to supply it.
        if (rs < 0) {
            decomposeMatrix(local, &t, &r, &s);
        } else {
            t = float3{ local[3][0], local[3][1], local[3][2] };
            if (ss < 0) s = scaleOf(local);
        }
        if (ts >= 0) {
            sampling::sample(clip->samplers[size_t(ts)], time, false, v, &cursors[ts]);
            // Copied out at once, since the scale below is sampled into the same buffer.
            t = float3{ v[0], v[1], v[2] };
        }
        if (rs >= 0) {
            // sampleRotation does not check the sampler itself; it relies on the plan holding only
            // usable channels.
            r = sampling::sampleRotation(clip->samplers[size_t(rs)], time, &cursors[rs]);
        }
        if (ss >= 0) {
            sampling::sample(clip->samplers[size_t(ss)], time, false, v, &cursors[ss]);
            s = float3{ v[0], v[1], v[2] };
        }
        // The old local transform has been fully read into t, r and s by now, so it can be
        // overwritten in place. A null result leaves the node unposed and out of the world update.
        if (mat4f* out = mTransforms->localTransformToWrite(ti)) {
            composeInto(&(*out)[0][0], t.x, t.y, t.z, r, s.x, s.y, s.z);
            mChanged.push_back(ti);
        }
    }
    for (const AnimationChannel* channel : plan.weights) {
        const Entity entity = nodeEntity(channel->node);
        if (entity.isNull()) continue;
        const AnimationSampler& sampler = clip->samplers[channel->sampler];
        sampling::sample(sampler, time, false, v, &cursors[channel->sampler]);
        // sample writes every component, which is why the buffer fits the largest sampler; only
        // the weights a renderable can take are passed on.
        const size_t count = std::min<size_t>(sampler.components, RenderableManager::MAX_MORPH_TARGETS);
        rm.setMorphWeights(rm.getInstance(entity), v, count, 0);
    }
}

// Expects the current animation to be applied already. That pose is stashed, the previous clip is
// posed over it, and the two are mixed as alpha * current + (1 - alpha) * previous: with alpha
// 0.25, a translation of 8 now and 4 before gives 5. Nodes the previous clip does not drive keep
// the current pose.
void FAnimator::applyCrossFade(size_t previousAnimIndex, float previousAnimTime, float alpha) {
    const AnimationClip* previous = getClip(previousAnimIndex);
    // alpha 1 (or not a number) keeps the current pose whole.
    if (!previous || !mInputs.engine || !(alpha < 1.0f)) return;
    // Must come before poseClip, which overwrites the transforms and weights saved here.
    stashPreviousTargets(*previous);
    mChanged.clear();
    poseClip(previousAnimIndex, previousAnimTime);
    mChanged.clear();   // blendWithStash sets these nodes again, and names them for the world pass
    blendWithStash(std::max(alpha, 0.0f));
    updateWorlds();
}

void FAnimator::stashPreviousTargets(const AnimationClip& clip) {
    TransformManager& tm = mInputs.engine->getTransformManager();
    const FRenderableManager& rm = downcast(mInputs.engine->getRenderableManager());
    mStashCount = 0;
    for (const AnimationChannel& channel : clip.channels) {
        const Entity entity = nodeEntity(channel.node);
        if (entity.isNull() || channel.sampler >= clip.samplers.size()) continue;
        int32_t& slot = mStashOfNode[channel.node];
        // The first channel on a node claims a slot and saves its local transform; later channels
        // on that node only add their path bit. The index is in range because nodeEntity gives a
        // null entity for any node past the end.
        if (slot < 0) {
            // mStash grows but never shrinks, so reused slots keep the capacity of their weight
            // vectors. Slots are addressed by index because growing moves the entries.
            if (mStashCount == mStash.size()) mStash.emplace_back();
            slot = int32_t(mStashCount++);
            Stash& fresh = mStash[size_t(slot)];
            fresh.node = channel.node;
            fresh.paths = 0;
            fresh.local = tm.getTransform(tm.getInstance(entity));
            fresh.weightCount = 0;
        }
        Stash& stash = mStash[size_t(slot)];
        stash.paths |= bit(channel.path);
        if (channel.path == ChannelPath::Weights) {
            const size_t count = std::min<size_t>(clip.samplers[channel.sampler].components,
                    RenderableManager::MAX_MORPH_TARGETS);
            const std::vector<float>& before = rm.getMorphWeights(rm.getInstance(entity));
            // Padding with zeros to the full size lets the blend read any index below weightCount,
            // however few weights the renderable had.
            stash.weights.assign(RenderableManager::MAX_MORPH_TARGETS, 0.0f);
            std::copy(before.begin(), before.begin() + ptrdiff_t(std::min(before.size(), stash.weights.size())),
                    stash.weights.begin());
            // Two weights channels on one node with 3 and 5 components blend 5 weights.
            stash.weightCount = std::max(stash.weightCount, count);
        }
    }
}

void FAnimator::blendWithStash(float alpha) {
    TransformManager& tm = mInputs.engine->getTransformManager();
    FRenderableManager& rm = downcast(mInputs.engine->getRenderableManager());
    const float beta = 1.0f - alpha;    // the previous animation's share
    for (size_t k = 0; k < mStashCount; ++k) {
        Stash& stash = mStash[k];
        // Frees the node's slot for the next cross-fade; resetting only the stashed nodes avoids
        // clearing the whole table.
        mStashOfNode[stash.node] = -1;
        const Entity entity = nodeEntity(stash.node);

        if (stash.paths & kTransformPaths) {
            const TransformManager::Instance ti = tm.getInstance(entity);
            float3 t0, s0, t1, s1;
            quatf r0, r1;
            decomposeMatrix(stash.local, &t0, &r0, &s0);
            decomposeMatrix(tm.getTransform(ti), &t1, &r1, &s1);
            // t0, r0 and s0 hold the current animation, t1, r1 and s1 the previous one just posed.
            // A path the previous clip does not drive keeps its current value.
            if (stash.paths & bit(ChannelPath::Translation)) t0 = alpha * t0 + beta * t1;
            if (stash.paths & bit(ChannelPath::Scale)) s0 = alpha * s0 + beta * s1;
            // Runs from previous to current, so alpha 0 gives r1. The short arc matters because q
            // and -q are the same rotation, and mixing them directly could take the long way
            // round.
            if (stash.paths & bit(ChannelPath::Rotation)) r0 = sampling::slerpShort(r1, r0, alpha);
            mTransforms->setLocalTransformOnly(ti, composeMatrix(t0, r0, s0));
            mChanged.push_back(ti);
        }
        if (stash.paths & bit(ChannelPath::Weights)) {
            const RenderableManager::Instance ri = rm.getInstance(entity);
            const std::vector<float>& live = rm.getMorphWeights(ri);
            mBlendedWeights.resize(stash.weightCount);
            for (size_t i = 0; i < stash.weightCount; ++i) {
                // Weights the renderable lacks count as 0. With alpha 0.25, a stashed 0.8 and a
                // live 0.4 give 0.2 + 0.3 = 0.5.
                const float previous = i < live.size() ? live[i] : 0.0f;
                mBlendedWeights[i] = alpha * stash.weights[i] + beta * previous;
            }
            rm.setMorphWeights(ri, mBlendedWeights.data(), stash.weightCount, 0);
        }
    }
    mStashCount = 0;
}

const FAnimator::JointTransform* FAnimator::jointTransforms(size_t skinIndex, const SkinBinding& skin) {
    // Kept by entity, so that a skin whose joints change is looked up again.
    if (mJointsBoundAt != mTransforms->getSlotGeneration()) {
        // Clearing keeps the capacity, so the rebuild takes no new shared memory.
        for (auto& joints : mJoints) joints.clear();
        mJointsBoundAt = mTransforms->getSlotGeneration();
    }
    if (mJoints.size() <= skinIndex) mJoints.resize(skinIndex + 1);
    auto& bound = mJoints[skinIndex];
    // Added entries hold a null entity, which differs from any real joint and so forces a lookup
    // below. The pointer returned holds until this skin's list is resized or cleared.
    bound.resize(skin.joints.size());
    for (size_t j = 0; j < skin.joints.size(); ++j) {
        JointTransform& b = bound[j];
        if (b.entity != skin.joints[j]) {
            b.entity = skin.joints[j];
            b.instance = mTransforms->getInstance(b.entity);
        }
    }
    return bound.data();
}

FAnimator::SkinTarget& FAnimator::skinTarget(size_t skinIndex, size_t targetIndex, Entity target) {
    FRenderableManager& rm = downcast(mInputs.engine->getRenderableManager());
    // An entry holds instances from both managers, so a change in either generation drops all of
    // them. The reference returned is good only until the next call, which may resize or clear the
    // lists.
    const uint64_t generations[2] = { mTransforms->getSlotGeneration(), rm.getSlotGeneration() };
    if (mTargetsBoundAt[0] != generations[0] || mTargetsBoundAt[1] != generations[1]) {
        for (auto& targets : mSkinTargets) targets.clear();
        mTargetsBoundAt[0] = generations[0];
        mTargetsBoundAt[1] = generations[1];
    }
    if (mSkinTargets.size() <= skinIndex) mSkinTargets.resize(skinIndex + 1);
    auto& kept = mSkinTargets[skinIndex];
    if (kept.size() <= targetIndex) kept.resize(targetIndex + 1);
    SkinTarget& k = kept[targetIndex];
    if (k.target != target) {
        // Built aside and stored only once complete: if bonesToWrite throws, the kept entry still
        // names its old target, and the next call tries again.
        SkinTarget fresh;
        fresh.renderable = rm.getInstance(target);
        fresh.transform = mTransforms->getInstance(target);
        // A refused renderable throws here and is not kept, so that it is refused every time.
        if (fresh.renderable.isValid()) fresh.bones = rm.bonesToWrite(fresh.renderable, fresh.boneRoom);
        fresh.target = target;
        k = fresh;
    }
    return k;
}

const mat4f& FAnimator::inverseWorld(SkinTarget& k) noexcept {
    const mat4f& world = mTransforms->getWorldTransform(k.transform);
    // Bit for bit the same world gives the same inverse; a NaN element never matches itself
    // as a float, but does as bits, which is as good here.
    if (!k.inverted || std::memcmp(&k.world, &world, sizeof(mat4f)) != 0) {
        // A copy, because the reference follows the manager's live matrix and would match itself
        // next frame whatever had changed. Zeros of opposite sign compare as different here, which
        // costs only a repeated inverse.
        k.world = world;
        k.inverse = inverse(world);
        k.inverted = true;
    }
    return k.inverse;
}

void FAnimator::updateBoneMatrices() {
    if (!mInputs.engine || !mInputs.skins) return;
    prefetchNextSkins();
    const auto* inverseBinds = mInputs.inverseBindMatrices;
    for (size_t s = 0; s < mInputs.skins->size(); ++s) {
        const SkinBinding& skin = (*mInputs.skins)[s];
        const size_t count = skin.joints.size();
        if (count == 0) continue;
        const std::vector<mat4f>* binds =
                inverseBinds && s < inverseBinds->size() ? &(*inverseBinds)[s] : nullptr;
        // Joints past the end of the list, or all of them when there is none, are multiplied
        // without an inverse bind matrix, as if it were the identity.
        const size_t bindCount = binds ? binds->size() : 0;
        const JointTransform* joints = jointTransforms(s, skin);
        for (size_t t = 0; t < skin.targets.size(); ++t) {
            SkinTarget& target = skinTarget(s, t, skin.targets[t]);
            if (!target.renderable.isValid()) continue;
            // Each bone is inverse(target world) * joint world * inverse bind. With translations
            // along x only, a target at 10, a joint at 13 and an inverse bind of -2 give -10 + 13
            // - 2 = 1. The target's part is the same for all joints, so it is found once per
            // target.
            const mat4f toTarget = inverseWorld(target);
            // Straight into the renderable: what setBones would copy, the bones it has room for.
            mat4f* bones = target.bones;
            // With 60 joints and room for 50, the first 50 are written.
            const size_t written = std::min(count, target.boneRoom);
            for (size_t j = 0; j < written; ++j) {
                const mat4f& joint = mTransforms->getWorldTransform(joints[j].instance);
                if (j < bindCount) {
                    core::multiplyInto(bones[j], toTarget, joint, (*binds)[j]);
                } else {
                    core::multiplyInto(bones[j], toTarget, joint);
                }
            }
        }
    }
    prefetchNextSkinEntities();
}

void FAnimator::resetBoneMatrices() {
    if (!mInputs.engine || !mInputs.skins) return;
    RenderableManager& rm = mInputs.engine->getRenderableManager();
    for (const SkinBinding& skin : *mInputs.skins) {
        const size_t count = skin.joints.size();
        // New elements are identity matrices, the default of mat4f. The buffer only grows and the
        // count is passed separately: after a skin of 30 joints, one of 12 uses the first 12.
        if (mIdentities.size() < count) mIdentities.resize(count);
        for (const Entity target : skin.targets) {
            const RenderableManager::Instance ri = rm.getInstance(target);
            if (ri.isValid() && count > 0) rm.setBones(ri, mIdentities.data(), count, 0);
        }
    }
}

} // namespace filament::gltfio
