/*
 * Keeps a forest of transforms in component slots and derives each node's world transform from its
 * parent's. The links to parent, first child and siblings are instance numbers, with 0 for none,
 * so destroy has to rewrite those that name the slot it moves. A new local transform or parent
 * updates the subtree at once, unless a transaction is open; the commit then recomputes the whole
 * forest from its roots. Matrices are stored in float, and with accurate translations on, a second
 * column per matrix holds what rounding took from the translation.
 */
#include "FTransformManager.h"

#include "MatrixProduct.h"

namespace filament {

using namespace math;
using utils::Entity;

FTransformManager::FTransformManager() noexcept = default;
FTransformManager::~FTransformManager() = default;

void FTransformManager::setAccurateTranslationsEnabled(bool enable) noexcept {
    mAccurateTranslations = enable;
    // Stays true once set, because low parts written while the mode was on may still be in the
    // columns after it is switched off.
    mLostTranslations = mLostTranslations || enable;
}

void FTransformManager::setLocal(Instance i, const mat4& localTransform) noexcept {
    mat4f const m{ localTransform };
    at<LOCAL>(i) = m;
    // The low part is what rounding to float lost: a translation of 16777217 is stored as 16777216
    // with a low part of 1.
    at<LOCAL_LO>(i) = mAccurateTranslations ? float3{ localTransform[3].xyz - double3{ m[3].xyz } } : float3{};
}

void FTransformManager::create(Entity entity, Instance parentInstance, const mat4& localTransform) {
    if (entity.isNull()) {
        return;
    }
    // Destroying the old component may move the parent's slot: hold the parent by entity meanwhile.
    Entity const parentEntity = isValid(parentInstance) ? mManager.getEntity(parentInstance) : Entity{};
    if (hasComponent(entity)) {
        destroy(entity);
    }
    // Looked up again, since the parent may have another instance number after destroy. Naming the
    // entity as its own parent makes it a root.
    Instance const p = (parentEntity && parentEntity != entity) ? getInstance(parentEntity) : Instance{};
    Instance const i = Instance(mManager.addComponent(entity));
    mSlotGeneration++;
    setLocal(i, localTransform);
    insertNode(i, p);
    // The new node has no children yet, so its own world transform is the only one to compute.
    updateWorld(i);
}

void FTransformManager::destroy(Entity e) noexcept {
    Instance const i = getInstance(e);
    if (!i) {
        return;
    }
    // Unlinking has to come before the slot is refilled, while the neighbours' links to i still
    // mean this node.
    removeNode(i);
    // Children become roots, keeping their world transforms as they were.
    for (Instance c = firstChild(i); c;) {
        // Read before the links are cleared, or the walk would stop at the first child.
        Instance const n = next(c);
        at<PARENT>(c) = 0;
        at<NEXT>(c) = 0;
        at<PREV>(c) = 0;
        c = n;
    }
    at<FIRST_CHILD>(i) = 0;

    Instance const last = Instance(mManager.getComponentCount());
    if (last != i) {
        // Removing a component moves the last one into its slot: with 5 components, destroying
        // number 2 turns 5 into 2. Links to the last slot are redirected first, while its own
        // links can still be read there.
        relink(last, i);
    }
    mManager.removeComponent(e);
    mSlotGeneration++;
}

// Puts i at the head of p's child list, so children are listed newest first. The node must not be
// in a list already; its own children stay attached.
void FTransformManager::insertNode(Instance i, Instance p) noexcept {
    at<PARENT>(i) = p;
    at<PREV>(i) = 0;
    if (p) {
        Instance const head = firstChild(p);
        at<NEXT>(i) = head;
        if (head) {
            at<PREV>(head) = i;
        }
        at<FIRST_CHILD>(p) = i;
    } else {
        at<NEXT>(i) = 0;
    }
}

void FTransformManager::removeNode(Instance i) noexcept {
    Instance const p = parent(i);
    Instance const n = next(i);
    Instance const pv = prev(i);
    if (pv) {
        at<NEXT>(pv) = n;
    } else if (p) {
        // No previous sibling under a parent means i was the first child, so the parent's link
        // moves on to the next one.
        at<FIRST_CHILD>(p) = n;
    }
    if (n) {
        at<PREV>(n) = pv;
    }
    at<PARENT>(i) = 0;
    at<NEXT>(i) = 0;
    at<PREV>(i) = 0;
}

// Changes only what others hold about from: its siblings, its parent's first child and its
// children's parent. The links stored in from itself stay, as they travel with the slot.
void FTransformManager::relink(Instance from, Instance to) noexcept {
    Instance const p = parent(from);
    Instance const pv = prev(from);
    Instance const n = next(from);
    if (pv) {
        at<NEXT>(pv) = to;
    } else if (p) {
        at<FIRST_CHILD>(p) = to;
    }
    if (n) {
        at<PREV>(n) = to;
    }
    for (Instance c = firstChild(from); c; c = next(c)) {
        at<PARENT>(c) = to;
    }
}

// Climbs from node towards its root, so the cost is the depth; a node counts as part of its own
// subtree.
bool FTransformManager::isInSubtree(Instance node, Instance root) const noexcept {
    for (Instance i = node; i; i = parent(i)) {
        if (i == root) {
            return true;
        }
    }
    return false;
}

// The local transform is kept, so the world transform changes with the parent. An invalid
// newParent makes i a root, and i itself is refused by the cycle test.
void FTransformManager::setParent(Instance i, Instance newParent) noexcept {
    if (!isValid(i)) {
        return;
    }
    Instance const p = isValid(newParent) ? newParent : Instance{};
    if (p && isInSubtree(p, i)) {
        // Would make a cycle.
        return;
    }
    removeNode(i);
    insertNode(i, p);
    if (!mLocalTransformTransactionOpen) {
        updateSubtree(i);
    }
}

Entity FTransformManager::getParent(Instance i) const noexcept {
    Instance const p = parent(i);
    return p ? mManager.getEntity(p) : Entity{};
}

size_t FTransformManager::getChildCount(Instance i) const noexcept {
    size_t count = 0;
    for (Instance c = firstChild(i); c; c = next(c)) {
        count++;
    }
    return count;
}

// Returns how many were written, at most count; further children are left out without notice.
size_t FTransformManager::getChildren(Instance i, Entity* children, size_t count) const noexcept {
    size_t written = 0;
    for (Instance c = firstChild(i); c && written < count; c = next(c)) {
        children[written++] = mManager.getEntity(c);
    }
    return written;
}

TransformManager::children_iterator FTransformManager::getChildrenBegin(Instance p) const noexcept {
    return { *this, firstChild(p) };
}

TransformManager::children_iterator FTransformManager::getChildrenEnd(Instance) const noexcept {
    // A walk over siblings ends on instance 0, so the end is the same for every parent.
    return { *this, Instance{} };
}

void FTransformManager::setTransform(Instance ci, const mat4f& localTransform) noexcept {
    if (!isValid(ci)) {
        return;
    }
    at<LOCAL>(ci) = localTransform;
    // A float matrix has lost nothing to rounding, so a low part from an earlier double transform
    // must not be added to it.
    clearLost<LOCAL_LO>(ci);
    if (!mLocalTransformTransactionOpen) {
        updateSubtree(ci);
    }
}

void FTransformManager::setTransform(Instance ci, const mat4& localTransform) noexcept {
    if (!isValid(ci)) {
        return;
    }
    setLocal(ci, localTransform);
    if (!mLocalTransformTransactionOpen) {
        updateSubtree(ci);
    }
}

mat4 FTransformManager::getTransformAccurate(Instance ci) const noexcept {
    mat4 m{ local(ci) };
    // Adds the low part back in double, where the sum keeps it: 16777216 and 1 give 16777217
    // again.
    m[3].xyz += double3{ get<LOCAL_LO>(ci) };
    return m;
}

mat4 FTransformManager::getWorldTransformAccurate(Instance ci) const noexcept {
    mat4 m{ world(ci) };
    m[3].xyz += double3{ get<WORLD_LO>(ci) };
    return m;
}

void FTransformManager::updateWorldAccurate(Instance i, Instance p) noexcept {
    // The product is taken in double from the restored translations, then split into float and low
    // part as setLocal does. The parent's world transform has to be up to date.
    mat4 const w = getWorldTransformAccurate(p) * getTransformAccurate(i);
    mat4f const wf{ w };
    at<WORLD>(i) = wf;
    at<WORLD_LO>(i) = float3{ w[3].xyz - double3{ wf[3].xyz } };
}

// Defined here, ahead of the walks, so that they take it in line.
inline void FTransformManager::updateWorld(Instance i) noexcept {
    Instance const p = parent(i);
    if (!p) {
        // A root's world transform is its local one, low part included.
        at<WORLD>(i) = local(i);
        if (mLostTranslations) at<WORLD_LO>(i) = get<LOCAL_LO>(i);
    } else if (mAccurateTranslations) {
        updateWorldAccurate(i, p);
    } else {
        core::multiplyInto(at<WORLD>(i), world(p), local(i));
        clearLost<WORLD_LO>(i);
    }
}

// Depth first, parents before children, without recursion or allocation.
void FTransformManager::updateSubtree(Instance root) noexcept {
    updateWorld(root);
    Instance i = firstChild(root);
    while (i) {
        updateWorld(i);
        if (Instance const c = firstChild(i)) {
            i = c;
            continue;
        }
        // Climbs to the nearest node that has a next sibling. Testing for root first keeps the
        // walk out of root's own siblings. For a root A with children B and C, and D below B, the
        // order is A, B, D, C; the climb from C then reaches A and ends.
        while (i != root && !next(i)) {
            i = parent(i);
        }
        if (i == root) {
            break;
        }
        i = next(i);
    }
}

void FTransformManager::updateWorldTransforms(const Instance* changed, size_t count) noexcept {
    if (mLocalTransformTransactionOpen) {
        return;     // the commit brings every world transform up to date
    }
    // Marks are indexed by instance number, which starts at 1, hence the extra entry.
    if (mChanged.size() < mManager.getComponentCount() + 1) {
        mChanged.resize(mManager.getComponentCount() + 1, 0);
    }
    // All marks are set before the ancestors are examined, because a changed ancestor may come
    // later in the list: for D, B with D below B, D is skipped and B's walk covers it.
    for (size_t k = 0; k < count; k++) {
        if (isValid(changed[k])) {
            mChanged[changed[k]] = 1;
        }
    }
    // A changed node below another changed node is reached by that node's subtree walk.
    for (size_t k = 0; k < count; k++) {
        Instance const i = changed[k];
        if (!isValid(i)) {
            continue;
        }
        bool top = true;
        for (Instance p = parent(i); p; p = parent(p)) {
            if (mChanged[p]) {
                top = false;
                break;
            }
        }
        if (top) {
            updateSubtree(i);
        }
    }
    // Marks must be back at 0 for the next call, which would otherwise take old ones for changed
    // ancestors.
    for (size_t k = 0; k < count; k++) {
        if (isValid(changed[k])) {
            mChanged[changed[k]] = 0;
        }
    }
}

void FTransformManager::commitLocalTransformTransaction() noexcept {
    if (!mLocalTransformTransactionOpen) {
        return;
    }
    mLocalTransformTransactionOpen = false;
    for (Instance i = Instance(mManager.begin()); i < mManager.end(); i = Instance(i + 1)) {
        // Starting only at roots visits each node once, with its parent already done. Nodes that
        // did not change are recomputed too.
        if (!parent(i)) {
            updateSubtree(i);
        }
    }
}

// The public class forwards to the implementation.

bool TransformManager::hasComponent(Entity e) const noexcept { return downcast(*this).hasComponent(e); }
TransformManager::Instance TransformManager::getInstance(Entity e) const noexcept {
    return downcast(*this).getInstance(e);
}
void TransformManager::setAccurateTranslationsEnabled(bool enable) noexcept {
    downcast(*this).setAccurateTranslationsEnabled(enable);
}
bool TransformManager::isAccurateTranslationsEnabled() const noexcept {
    return downcast(*this).isAccurateTranslationsEnabled();
}
void TransformManager::create(Entity entity, Instance parent, const mat4f& localTransform) {
    // Widening float to double is exact, so setLocal finds a low part of 0.
    downcast(*this).create(entity, parent, mat4{ localTransform });
}
void TransformManager::create(Entity entity, Instance parent, const mat4& localTransform) {
    downcast(*this).create(entity, parent, localTransform);
}
void TransformManager::create(Entity entity, Instance parent) {
    downcast(*this).create(entity, parent, mat4{});
}
void TransformManager::destroy(Entity e) noexcept { downcast(*this).destroy(e); }
void TransformManager::setParent(Instance i, Instance newParent) noexcept { downcast(*this).setParent(i, newParent); }
Entity TransformManager::getParent(Instance i) const noexcept { return downcast(*this).getParent(i); }
size_t TransformManager::getChildCount(Instance i) const noexcept { return downcast(*this).getChildCount(i); }
size_t TransformManager::getChildren(Instance i, Entity* children, size_t count) const noexcept {
    return downcast(*this).getChildren(i, children, count);
}
TransformManager::children_iterator TransformManager::getChildrenBegin(Instance parent) const noexcept {
    return downcast(*this).getChildrenBegin(parent);
}
TransformManager::children_iterator TransformManager::getChildrenEnd(Instance parent) const noexcept {
    return downcast(*this).getChildrenEnd(parent);
}
void TransformManager::setTransform(Instance ci, const mat4f& localTransform) noexcept {
    downcast(*this).setTransform(ci, localTransform);
}
void TransformManager::setTransform(Instance ci, const mat4& localTransform) noexcept {
    downcast(*this).setTransform(ci, localTransform);
}
const mat4f& TransformManager::getTransform(Instance ci) const noexcept { return downcast(*this).getTransform(ci); }
mat4 TransformManager::getTransformAccurate(Instance ci) const noexcept {
    return downcast(*this).getTransformAccurate(ci);
}
const mat4f& TransformManager::getWorldTransform(Instance ci) const noexcept {
    return downcast(*this).getWorldTransform(ci);
}
mat4 TransformManager::getWorldTransformAccurate(Instance ci) const noexcept {
    return downcast(*this).getWorldTransformAccurate(ci);
}
void TransformManager::openLocalTransformTransaction() noexcept { downcast(*this).openLocalTransformTransaction(); }
void TransformManager::commitLocalTransformTransaction() noexcept {
    downcast(*this).commitLocalTransformTransaction();
}

TransformManager::children_iterator& TransformManager::children_iterator::operator++() {
    // Follows the current child's sibling link, so a loop that destroys or reparents that child
    // has to fetch the next one beforehand.
    mInstance = downcast(mManager).getNextSibling(mInstance);
    return *this;
}

} // namespace filament
