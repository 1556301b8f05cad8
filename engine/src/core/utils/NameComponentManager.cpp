/*
 * Attaches a name to an entity, stored as a CString column of the SingleInstanceComponentManager
 * base. Adding, removing and collecting components are delegated to that base; setName() and
 * getName() reach the column through an Instance.
 */
#include <utils/NameComponentManager.h>

#include <utils/EntityManager.h>

namespace utils {

static constexpr size_t NAME = 0;

NameComponentManager::NameComponentManager(EntityManager&) {}

NameComponentManager::~NameComponentManager() = default;

void NameComponentManager::addComponent(Entity e) {
    SingleInstanceComponentManager::addComponent(e);
}

void NameComponentManager::removeComponent(Entity e) {
    SingleInstanceComponentManager::removeComponent(e);
}

void NameComponentManager::setName(Instance instance, const char* name) noexcept {
    if (instance.isValid() && instance < size()) {
        data<NAME>()[instance] = CString{ name };
    }
}

// Returns null for an instance that fails the check. Otherwise the pointer refers to the stored
// CString, so replacing the name may invalidate it.
const char* NameComponentManager::getName(Instance instance) const noexcept {
    if (instance.isValid() && instance < size()) {
        return data<NAME>()[instance].c_str();
    }
    return nullptr;
}

void NameComponentManager::gc(EntityManager& em) noexcept {
    SingleInstanceComponentManager::gc(em, [this](Entity e) { removeComponent(e); });
}

} // namespace utils
