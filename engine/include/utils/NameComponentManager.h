#ifndef TNT_UTILS_NAMECOMPONENTMANAGER_H
#define TNT_UTILS_NAMECOMPONENTMANAGER_H

#include <utils/CString.h>
#include <utils/Entity.h>
#include <utils/EntityInstance.h>
#include <utils/SingleInstanceComponentManager.h>
#include <utils/compiler.h>

namespace utils {

class EntityManager;

// A name per entity.
class UTILS_PUBLIC NameComponentManager : private SingleInstanceComponentManager<CString> {
public:
    using Instance = EntityInstance<NameComponentManager>;

    explicit NameComponentManager(EntityManager& em);
    ~NameComponentManager();

    using SingleInstanceComponentManager::hasComponent;
    using SingleInstanceComponentManager::getComponentCount;
    using SingleInstanceComponentManager::getEntity;
    using SingleInstanceComponentManager::getEntities;
    using SingleInstanceComponentManager::empty;

    // 0 when the entity has no name.
    Instance getInstance(Entity e) const noexcept {
        return Instance(SingleInstanceComponentManager::getInstance(e));
    }

    // No-op when the entity already has a name component.
    void addComponent(Entity e);
    // No-op when the entity has none.
    void removeComponent(Entity e);

    // Stores a copy; ignored for the invalid instance.
    void setName(Instance instance, const char* name) noexcept;
    // The stored copy; null for the invalid instance or when no name was set.
    const char* getName(Instance instance) const noexcept;

    void gc(EntityManager& em) noexcept;
};

} // namespace utils

#endif // TNT_UTILS_NAMECOMPONENTMANAGER_H
