/*
 * Shows, hides and recolours parts of a loaded model and answers questions about its names,
 * cameras, lights and entity counts. Apart from findChildEntityByName and getNameForEntity, the
 * lookups go through resolveInstance, so an asset ID acts on the asset's first instance. Names are
 * then matched within that instance by findEntityByName. Only findChildEntityByName takes the
 * mutex; the others rely on no other thread changing the maps while they run.
 */
#include "SceneManager.h"

#include "Log.h"

#include <filament/Engine.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Scene.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <utils/NameComponentManager.h>

using namespace filament;
using namespace filament::math;
using filament::gltfio::FilamentInstance;

namespace velkari {

// Hiding only takes entities out of the scene. They keep their components, so reveal can put them
// back as they were. True means that the target was found, not that it was visible before.
bool SceneManager::hide(EntityId entityId, const char* meshName) {
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return false;
    }
    // A null name means the whole instance. It has to be told apart here, because findEntityByName
    // answers a null name with the null entity, which would count as a failure.
    if (meshName) {
        const utils::Entity entity = findEntityByName(instance, meshName);
        Log("Hiding child entity under name %s ", meshName);
        if (entity.isNull()) {
            Log("Failed to hide entity; specified mesh name does not exist under the target "
                "entity, or the target entity itself is no longer valid.");
            return false;
        }
        scene->remove(entity);
        return true;
    }
    Log("Hiding all child entities");
    const utils::Entity* entities = instance->getEntities();
    for (size_t k = 0, n = instance->getEntityCount(); k < n; ++k) {
        scene->remove(entities[k]);
    }
    return true;
}

bool SceneManager::reveal(EntityId entityId, const char* meshName) {
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return false;
    }
    if (meshName) {
        const utils::Entity entity = findEntityByName(instance, meshName);
        if (entity.isNull()) {
            Log("Failed to reveal entity; specified mesh name does not exist under the target "
                "entity, or the target entity itself is no longer valid.");
            return false;
        }
        // The scene ignores an entity that has neither a renderable nor a light, so revealing a
        // plain node succeeds but shows nothing.
        scene->addEntity(entity);
        return true;
    }
    Log("Revealing all child entities");
    const utils::Entity* entities = instance->getEntities();
    for (size_t k = 0, n = instance->getEntityCount(); k < n; ++k) {
        scene->addEntity(entities[k]);
    }
    return true;
}

// Accepts instance IDs only: an asset ID misses, since there is no fallback to the first instance.
// The lock covers both the map lookup and the name search, so remove cannot take the instance away
// in between.
utils::Entity SceneManager::findChildEntityByName(EntityId entityId, const char* name) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = instancesById.find(entityId);
    if (found == instancesById.end()) {
        Log("Couldn't find asset under specified entity id.");
        return {};
    }
    const utils::Entity entity = findEntityByName(found->second, name);
    if (entity.isNull()) {
        Log("Failed to find entity %s.", printable(name));
    }
    return entity;
}

// Colours one primitive of the named mesh, with materialIndex counting that mesh's primitives from
// 0. A null name does not mean the whole model, as it does in hide; it finds no entity and the
// call returns false.
bool SceneManager::setMaterialColor(EntityId entityId, const char* meshName,
        int32_t materialIndex, float r, float g, float b, float a) {
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return false;
    }
    // A name that is not found gives the null entity, which has no renderable.
    const utils::Entity entity = findEntityByName(instance, meshName);
    RenderableManager& rm = engine->getRenderableManager();
    const RenderableManager::Instance ri = rm.getInstance(entity);
    if (!ri.isValid()) {
        Log("Renderable not valid, was the entity id correct?");
        return false;
    }
    // A negative index widens to a huge one, past every primitive.
    MaterialInstance* material = rm.getMaterialInstanceAt(ri,
            static_cast<size_t>(static_cast<int64_t>(materialIndex)));
    if (!material) {
        Log("ERROR: material index must be less than number of material instances");
        return false;
    }
    // The colour is given as sRGB and converted to linear on the way in: with alpha 1, a channel
    // of 0.5 reaches the material as about 0.21. Primitives that share this material instance
    // change with it.
    material->setParameter("baseColorFactor", RgbaType::sRGB, float4(r, g, b, a));
    Log("Set baseColorFactor for entity %d to %f %f %f %f", entityId, r, g, b, a);
    return true;
}

void SceneManager::loadTexture(EntityId, const char*, int32_t) {}

// The list belongs to the asset, not to the one instance, so every instance of an asset gives the
// same answer. The pointer stays valid only until the asset is destroyed; getCameraEntityCount
// gives its length.
const utils::Entity* SceneManager::getCameraEntities(EntityId entityId) {
    FilamentInstance* instance = resolveInstance(entityId);
    return instance ? instance->getAsset()->getCameraEntities() : nullptr;
}

size_t SceneManager::getCameraEntityCount(EntityId entityId) {
    FilamentInstance* instance = resolveInstance(entityId);
    return instance ? instance->getAsset()->getCameraEntityCount() : 0;
}

// Asset-wide like the camera list, and likewise to be read together with its count.
const utils::Entity* SceneManager::getLightEntities(EntityId entityId) {
    FilamentInstance* instance = resolveInstance(entityId);
    return instance ? instance->getAsset()->getLightEntities() : nullptr;
}

size_t SceneManager::getLightEntityCount(EntityId entityId) {
    FilamentInstance* instance = resolveInstance(entityId);
    return instance ? instance->getAsset()->getLightEntityCount() : 0;
}

// Goes straight to the name manager without consulting either map, so it works for a child entity
// as well as for a root. The returned text belongs to the name manager and is not the caller's to
// free.
const char* SceneManager::getNameForEntity(EntityId entityId) {
    const utils::Entity entity = utils::Entity::import(entityId);
    const auto ni = nameManager->getInstance(entity);
    if (!ni.isValid()) {
        Log("Failed to find name instance for entity ID %d", entityId);
        return nullptr;
    }
    return nameManager->getName(ni);
}

// An unknown ID gives 0, the same answer as a model without matching entities. With the same
// renderableOnly flag, this count is the upper bound for the index of getEntityNameAt.
int32_t SceneManager::getEntityCount(EntityId entityId, bool renderableOnly) {
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return 0;
    }
    const size_t count = instance->getEntityCount();
    if (!renderableOnly) {
        return static_cast<int32_t>(count);
    }
    const RenderableManager& rm = engine->getRenderableManager();
    const utils::Entity* entities = instance->getEntities();
    int32_t renderables = 0;
    for (size_t k = 0; k < count; ++k) {
        renderables += rm.hasComponent(entities[k]) ? 1 : 0;
    }
    return renderables;
}

// Null stands for an unknown ID, an index out of range or an entity without a name. Say the list
// is node, cube, node, cone and only the cube and cone are renderable: index 1 with renderableOnly
// skips slot 0, counts the cube as 0 and stops at slot 3, the cone.
const char* SceneManager::getEntityNameAt(EntityId entityId, int32_t index, bool renderableOnly) {
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return nullptr;
    }
    const size_t count = instance->getEntityCount();
    const utils::Entity* entities = instance->getEntities();

    int32_t position = index;
    if (renderableOnly) {
        // The index counts renderables only; it is turned into a position in the whole list.
        position = -1;
        const RenderableManager& rm = engine->getRenderableManager();
        for (size_t k = 0, seen = 0; k < count; ++k) {
            if (!rm.hasComponent(entities[k])) {
                continue;
            }
            if (static_cast<int64_t>(seen) == index) {
                position = static_cast<int32_t>(k);
                break;
            }
            ++seen;
        }
    }
    // One comparison rejects both ends: a position of -1, left when no renderable matched, widens
    // to a huge value and fails just as an index past the end does.
    if (static_cast<size_t>(static_cast<int64_t>(position)) < count) {
        const auto ni = nameManager->getInstance(entities[position]);
        return ni.isValid() ? nameManager->getName(ni) : nullptr;
    }
    Log("ERROR: index %d greater than number of child entities.", position);
    return nullptr;
}

} // namespace velkari
