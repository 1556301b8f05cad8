/*
 * Turns the animated state of an instance into plain values and compares two such captures. poseOf
 * copies transforms, morph weights and bone matrices out of the engine's managers, so a capture
 * keeps its numbers when the instance is animated further. samePose walks two captures entity by
 * entity and stops at the first difference, using sameMatrix to decide and toString to print both
 * sides. Entities are matched by index alone, so both captures must come from instances that list
 * their entities in the same order.
 */
#pragma once

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <gltfio/FilamentInstance.h>
#include <headless/Inspect.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace velkari::testing {

// What the engine shows of an instance's pose: the local transform of every entity, and the morph
// weights and bone matrices of every renderable, in the instance's entity order.
struct Pose {
    // The three vectors run in parallel: index i means the same entity in each, and samePose
    // relies on that.
    std::vector<filament::math::mat4f> locals;
    std::vector<std::vector<float>> weights;
    std::vector<std::vector<filament::math::mat4f>> bones;
};

inline Pose poseOf(filament::Engine& engine, const filament::gltfio::FilamentInstance* instance) {
    filament::TransformManager& tm = engine.getTransformManager();
    filament::RenderableManager& rm = engine.getRenderableManager();
    Pose pose;
    const utils::Entity* entities = instance->getEntities();
    for (size_t i = 0; i < instance->getEntityCount(); i++) {
        const auto ti = tm.getInstance(entities[i]);
        // An entity without a transform gets the identity matrix instead of being skipped, which
        // would shift the index of every later entity.
        pose.locals.push_back(ti.isValid() ? tm.getTransform(ti) : filament::math::mat4f{});
        const auto ri = rm.getInstance(entities[i]);
        pose.weights.push_back(headless::getMorphWeights(rm, ri));
        pose.bones.push_back(headless::getBones(rm, ri));
    }
    return pose;
}

// The math library compares vectors only.
inline bool sameMatrix(const filament::math::mat4f& a, const filament::math::mat4f& b) noexcept {
    // Compares column by column with float equality, so 0 and -0 match while a NaN differs even
    // from itself.
    for (size_t c = 0; c < 4; c++) {
        if (a[c] != b[c]) {
            return false;
        }
    }
    return true;
}

inline std::string toString(const filament::math::mat4f& m) {
    std::ostringstream out;
    // Nine significant digits tell any two distinct floats apart, so matrices that differ in the
    // last bit also print differently.
    out.precision(9);
    for (size_t c = 0; c < 4; c++) {
        out << (c ? " | " : "");
        for (size_t r = 0; r < 4; r++) {
            out << (r ? " " : "") << m[c][r];
        }
    }
    return out.str();
}

// Exact equality: both sides come from the same animator calls, so any difference is a different
// call (another time, index or blend factor).
inline ::testing::AssertionResult samePose(const Pose& actual, const Pose& expected) {
    // This one size check covers weights and bones too, since poseOf adds one entry per entity to
    // all three.
    if (actual.locals.size() != expected.locals.size()) {
        return ::testing::AssertionFailure() << "entity counts differ";
    }
    for (size_t i = 0; i < actual.locals.size(); i++) {
        if (!sameMatrix(actual.locals[i], expected.locals[i])) {
            return ::testing::AssertionFailure()
                   << "entity " << i << " local transform\n  actual   " << toString(actual.locals[i])
                   << "\n  expected " << toString(expected.locals[i]);
        }
        if (actual.weights[i] != expected.weights[i]) {
            // Looks for the first differing weight in the common length. With {0.5} against {0.5,
            // 0} the loop finds none, so the counts must differ.
            for (size_t k = 0; k < actual.weights[i].size() && k < expected.weights[i].size(); k++) {
                if (actual.weights[i][k] != expected.weights[i][k]) {
                    return ::testing::AssertionFailure()
                           << "entity " << i << " morph weight " << k << ": "
                           << actual.weights[i][k] << " vs " << expected.weights[i][k];
                }
            }
            return ::testing::AssertionFailure() << "entity " << i << " morph weight counts differ";
        }
        // Has to come before the loop below, which indexes both lists by the actual count.
        if (actual.bones[i].size() != expected.bones[i].size()) {
            return ::testing::AssertionFailure() << "entity " << i << " bone counts differ";
        }
        for (size_t k = 0; k < actual.bones[i].size(); k++) {
            if (!sameMatrix(actual.bones[i][k], expected.bones[i][k])) {
                return ::testing::AssertionFailure()
                       << "entity " << i << " bone " << k << "\n  actual   "
                       << toString(actual.bones[i][k]) << "\n  expected "
                       << toString(expected.bones[i][k]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace velkari::testing
