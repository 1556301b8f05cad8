/*
 * Declares the scene behind the public Scene: a set of entities plus a reference to the engine
 * whose managers tell renderables and lights apart. The downcast overloads lead from the public
 * type to this one.
 */
#ifndef VELKARI_ENGINE_CORE_FSCENE_H
#define VELKARI_ENGINE_CORE_FSCENE_H

#include <filament/Scene.h>

#include <utils/Entity.h>
#include <utils/SingleInstanceComponentManager.h>

namespace filament {

class FEngine;

class FScene : public Scene {
public:
    explicit FScene(FEngine& engine) noexcept : mEngine(engine) {}

    void addEntity(utils::Entity entity);
    void remove(utils::Entity entity);
    size_t getRenderableCount() const noexcept;
    size_t getLightCount() const noexcept;
    size_t getEntityCount() const noexcept { return mEntities.getComponentCount(); }
    bool hasEntity(utils::Entity entity) const noexcept { return mEntities.hasComponent(entity); }
    void forEach(utils::Invocable<void(utils::Entity)>& functor) const;

private:
    // Held by reference, so the engine must outlive the scene.
    FEngine& mEngine;
    // A set with a dense list of members: membership by hash, iteration without gaps.
    utils::SingleInstanceComponentManager<> mEntities;
};

// The cast is unchecked, so it holds only for an object built as an FScene.
inline FScene& downcast(Scene& s) noexcept { return static_cast<FScene&>(s); }
inline FScene const& downcast(Scene const& s) noexcept { return static_cast<FScene const&>(s); }

} // namespace filament

#endif // VELKARI_ENGINE_CORE_FSCENE_H
