/*
 * Keeps the set of entities that make up a scene and answers questions about it. The scene does
 * not store what kind an entity is: renderables and lights are counted by asking the engine's
 * managers about each member at the time of the call. The public Scene methods cast themselves to
 * FScene and work through its methods.
 */
#include "FScene.h"

#include "FEngine.h"

namespace filament {

using utils::Entity;

void FScene::addEntity(Entity entity) {
    if (!entity.isNull()) {
        mEntities.addComponent(entity);
    }
}

void FScene::remove(Entity entity) {
    mEntities.removeComponent(entity);
}

// Walks all members, so the cost grows with the scene, and the result follows components that
// entities gain or lose after being added.
size_t FScene::getRenderableCount() const noexcept {
    auto const& rm = mEngine.getRenderableManager();
    Entity const* const entities = mEntities.getEntities();
    size_t count = 0;
    for (size_t i = 0, n = mEntities.getComponentCount(); i < n; i++) {
        count += rm.hasComponent(entities[i]) ? 1 : 0;
    }
    return count;
}

size_t FScene::getLightCount() const noexcept {
    auto const& lm = mEngine.getLightManager();
    Entity const* const entities = mEntities.getEntities();
    size_t count = 0;
    for (size_t i = 0, n = mEntities.getComponentCount(); i < n; i++) {
        count += lm.hasComponent(entities[i]) ? 1 : 0;
    }
    return count;
}

// The list pointer and the count are read once before the loop, so the functor must not add
// entities to this scene or remove them.
void FScene::forEach(utils::Invocable<void(Entity)>& functor) const {
    Entity const* const entities = mEntities.getEntities();
    for (size_t i = 0, n = mEntities.getComponentCount(); i < n; i++) {
        functor(entities[i]);
    }
}

// The public class forwards to the implementation.

void Scene::addEntity(Entity entity) { downcast(*this).addEntity(entity); }

// A null array is ignored whatever the count; null entities inside the array are skipped by
// FScene::addEntity.
void Scene::addEntities(const Entity* entities, size_t count) {
    if (!entities) {
        return;
    }
    for (size_t i = 0; i < count; i++) {
        downcast(*this).addEntity(entities[i]);
    }
}

void Scene::remove(Entity entity) { downcast(*this).remove(entity); }

void Scene::removeEntities(const Entity* entities, size_t count) {
    if (!entities) {
        return;
    }
    for (size_t i = 0; i < count; i++) {
        downcast(*this).remove(entities[i]);
    }
}

size_t Scene::getRenderableCount() const noexcept { return downcast(*this).getRenderableCount(); }
size_t Scene::getLightCount() const noexcept { return downcast(*this).getLightCount(); }
size_t Scene::getEntityCount() const noexcept { return downcast(*this).getEntityCount(); }
bool Scene::hasEntity(Entity entity) const noexcept { return downcast(*this).hasEntity(entity); }

// An empty functor is dropped here, because FScene::forEach calls it unchecked.
void Scene::forEach(utils::Invocable<void(Entity)>&& functor) const noexcept {
    if (functor) {
        downcast(*this).forEach(functor);
    }
}

} // namespace filament
