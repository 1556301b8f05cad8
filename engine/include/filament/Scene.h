#ifndef TNT_FILAMENT_SCENE_H
#define TNT_FILAMENT_SCENE_H

#include <filament/FilamentAPI.h>

#include <utils/Entity.h>
#include <utils/Invocable.h>
#include <utils/compiler.h>

#include <cstddef>

namespace filament {

// A set of entities.
class UTILS_PUBLIC Scene : public FilamentAPI {
public:
    // Adding an entity that is already there changes nothing.
    void addEntity(utils::Entity entity);
    void addEntities(const utils::Entity* entities, size_t count);

    // Entities not in the scene are ignored.
    void remove(utils::Entity entity);
    void removeEntities(const utils::Entity* entities, size_t count);

    // Entities in the scene whose renderable or light component is alive.
    size_t getRenderableCount() const noexcept;
    size_t getLightCount() const noexcept;

    // Every entity in the scene, whatever its components.
    size_t getEntityCount() const noexcept;

    bool hasEntity(utils::Entity entity) const noexcept;

    // Do not add or remove entities from inside the functor.
    void forEach(utils::Invocable<void(utils::Entity entity)>&& functor) const noexcept;

protected:
    Scene() noexcept = default;
    ~Scene() = default;
};

} // namespace filament

#endif // TNT_FILAMENT_SCENE_H
