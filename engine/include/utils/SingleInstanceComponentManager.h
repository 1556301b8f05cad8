#ifndef TNT_UTILS_SINGLEINSTANCECOMPONENTMANAGER_H
#define TNT_UTILS_SINGLEINSTANCECOMPONENTMANAGER_H

#include <utils/Entity.h>
#include <utils/EntityInstance.h>
#include <utils/EntityManager.h>
#include <utils/Panic.h>
#include <utils/compiler.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <tsl/robin_map.h>
#include <utility>

namespace utils {

namespace details {

// Memory for a column of several MB: 2 MB aligned and marked for transparent huge pages, so that
// a frame walking thousands of components misses the TLB once per 2 MB instead of once per 4 KB.
// Null where the system has no such mappings; the column then takes new[].
void* mapColumn(size_t bytes) noexcept;
void unmapColumn(void* memory, size_t bytes) noexcept;
constexpr size_t kMappedColumnFrom = size_t(2) << 20;

// A growable array that, unlike std::vector<bool>, hands out real references and raw pointers for
// every element type.
template<typename T>
class Column {
    static constexpr bool kMappable = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

public:
    Column() = default;
    Column(Column&& rhs) noexcept { swap(rhs); }
    Column& operator=(Column&& rhs) noexcept {
        swap(rhs);
        return *this;
    }
    Column(Column const& rhs) { *this = rhs; }
    Column& operator=(Column const& rhs) {
        if (this != &rhs) {
            Column tmp;
            tmp.reserve(rhs.mSize);
            for (size_t i = 0; i < rhs.mSize; i++) {
                tmp.mData[i] = rhs.mData[i];
            }
            tmp.mSize = rhs.mSize;
            swap(tmp);
        }
        return *this;
    }
    ~Column() { release(mData, mCapacity, mMapped); }

    size_t size() const noexcept { return mSize; }
    T* data() noexcept { return mData; }
    T const* data() const noexcept { return mData; }
    T& operator[](size_t i) noexcept { return mData[i]; }
    T const& operator[](size_t i) const noexcept { return mData[i]; }

    void push_back() {
        if (mSize == mCapacity) {
            reserve(mCapacity ? mCapacity * 2 : 16);
        }
        mData[mSize++] = T{};
    }
    // Leaves a fresh value behind so that resources held by the element are released now.
    void pop_back() {
        mData[--mSize] = T{};
    }

private:
    void swap(Column& rhs) noexcept {
        std::swap(mData, rhs.mData);
        std::swap(mSize, rhs.mSize);
        std::swap(mCapacity, rhs.mCapacity);
        std::swap(mMapped, rhs.mMapped);
    }

    void reserve(size_t capacity) {
        if (capacity <= mCapacity) {
            return;
        }
        T* data = nullptr;
        bool mapped = false;
        if constexpr (kMappable) {
            if (capacity <= SIZE_MAX / sizeof(T) && capacity * sizeof(T) >= kMappedColumnFrom) {
                data = static_cast<T*>(mapColumn(capacity * sizeof(T)));
                mapped = data != nullptr;
                if (mapped) std::uninitialized_default_construct_n(data, capacity);
            }
        }
        if (!mapped) {
            data = new T[capacity];
        }
        for (size_t i = 0; i < mSize; i++) {
            data[i] = std::move(mData[i]);
        }
        release(mData, mCapacity, mMapped);
        mData = data;
        mCapacity = capacity;
        mMapped = mapped;
    }

    static void release(T* data, size_t capacity, bool mapped) noexcept {
        if (mapped) {
            unmapColumn(data, capacity * sizeof(T));
        } else {
            delete[] data;
        }
    }

    T* mData = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
    bool mMapped = false;
};

} // namespace details

// Components of one kind, at most one per entity, in a structure of arrays. Slot 0 is a
// placeholder that never holds a component; components occupy slots 1..count in the order they
// were added, except that a removal moves the last component into the freed slot.
template<typename... Elements>
class UTILS_PUBLIC SingleInstanceComponentManager {
    static constexpr size_t ENTITY_INDEX = sizeof...(Elements);

public:
    using SoA = std::tuple<details::Column<Elements>..., details::Column<Entity>>;
    using Instance = EntityInstanceBase::Type;

    template<size_t I>
    using TypeAt = std::tuple_element_t<I, std::tuple<Elements..., Entity>>;

    SingleInstanceComponentManager() {
        // The placeholder slot.
        pushBack();
    }

    SingleInstanceComponentManager(SingleInstanceComponentManager&&) = default;
    SingleInstanceComponentManager& operator=(SingleInstanceComponentManager&&) = default;
    SingleInstanceComponentManager(SingleInstanceComponentManager const&) = delete;
    SingleInstanceComponentManager& operator=(SingleInstanceComponentManager const&) = delete;

    ~SingleInstanceComponentManager() = default;

    bool hasComponent(Entity e) const noexcept { return getInstance(e) != 0; }

    // 0 when the entity has no component.
    Instance getInstance(Entity e) const noexcept {
        auto const pos = mInstanceMap.find(e);
        return pos != mInstanceMap.end() ? pos->second : 0;
    }

    size_t getComponentCount() const noexcept { return size() - 1; }
    bool empty() const noexcept { return getComponentCount() == 0; }

    // The null entity for slot 0 or a slot out of range.
    Entity getEntity(Instance i) const noexcept {
        return i < size() ? std::get<ENTITY_INDEX>(mData)[i] : Entity{};
    }

    // The entities of slots 1..count.
    Entity const* getEntities() const noexcept { return std::get<ENTITY_INDEX>(mData).data() + 1; }

    Instance begin() const noexcept { return 1u; }
    Instance end() const noexcept { return Instance(size()); }

    template<size_t I>
    TypeAt<I>* begin() noexcept { return data<I>() + 1; }
    template<size_t I>
    TypeAt<I> const* begin() const noexcept { return data<I>() + 1; }
    template<size_t I>
    TypeAt<I>* end() noexcept { return data<I>() + size(); }
    template<size_t I>
    TypeAt<I> const* end() const noexcept { return data<I>() + size(); }

    // Slot 0 and slots out of range are a precondition failure.
    template<size_t I>
    TypeAt<I>& elementAt(Instance index) {
        checkSlot(index);
        return std::get<I>(mData)[index];
    }
    template<size_t I>
    TypeAt<I> const& elementAt(Instance index) const {
        checkSlot(index);
        return std::get<I>(mData)[index];
    }

    // Appends a component made of default values and returns its slot; an entity that already has
    // one gets its slot back unchanged. The null entity is a precondition failure.
    Instance addComponent(Entity e) {
        ASSERT_PRECONDITION(!e.isNull(), "a component cannot be added to the null entity");
        auto const pos = mInstanceMap.find(e);
        if (pos != mInstanceMap.end()) {
            return pos->second;
        }
        Instance const ci = Instance(size());
        pushBack();
        std::get<ENTITY_INDEX>(mData)[ci] = e;
        mInstanceMap.emplace(e, ci);
        return ci;
    }

    // Moves the last component into the freed slot and returns the last slot's old index (equal to
    // the removed slot when it was the last one); 0 when the entity had no component.
    Instance removeComponent(Entity e) {
        auto const pos = mInstanceMap.find(e);
        if (pos == mInstanceMap.end()) {
            return 0;
        }
        Instance const index = pos->second;
        mInstanceMap.erase(pos);
        Instance const last = Instance(size() - 1);
        if (last != index) {
            moveSlot(last, index);
            mInstanceMap[std::get<ENTITY_INDEX>(mData)[index]] = index;
        }
        popBack();
        return last;
    }

protected:
    size_t size() const noexcept { return std::get<ENTITY_INDEX>(mData).size(); }

    template<size_t I>
    TypeAt<I>* data() noexcept { return std::get<I>(mData).data(); }
    template<size_t I>
    TypeAt<I> const* data() const noexcept { return std::get<I>(mData).data(); }

    void swap(Instance i, Instance j) noexcept {
        if (i == j || i == 0 || j == 0 || i >= size() || j >= size()) {
            return;
        }
        swapSlots(i, j, std::make_index_sequence<ENTITY_INDEX + 1>{});
        mInstanceMap[std::get<ENTITY_INDEX>(mData)[i]] = i;
        mInstanceMap[std::get<ENTITY_INDEX>(mData)[j]] = j;
    }

    // Removes the components of dead entities, calling removeComponent(e) for each.
    template<typename REMOVE>
    void gc(EntityManager const& em, REMOVE&& removeComponent) noexcept {
        for (Instance i = Instance(size()); i-- > 1;) {
            Entity const e = std::get<ENTITY_INDEX>(mData)[i];
            if (!em.isAlive(e)) {
                removeComponent(e);
            }
        }
    }
    void gc(EntityManager const& em) noexcept {
        gc(em, [this](Entity e) { removeComponent(e); });
    }

private:
    void checkSlot(Instance index) const {
        ASSERT_PRECONDITION(index != 0 && index < size(),
                "component slot %u is not valid (count=%zu)", unsigned(index), getComponentCount());
    }

    void pushBack() {
        std::apply([](auto&... column) { (column.push_back(), ...); }, mData);
    }
    void popBack() {
        std::apply([](auto&... column) { (column.pop_back(), ...); }, mData);
    }
    void moveSlot(Instance from, Instance to) {
        std::apply([from, to](auto&... column) { ((column[to] = std::move(column[from])), ...); }, mData);
    }
    template<size_t... Is>
    void swapSlots(Instance i, Instance j, std::index_sequence<Is...>) noexcept {
        using std::swap;
        (swap(std::get<Is>(mData)[i], std::get<Is>(mData)[j]), ...);
    }

    SoA mData;
    tsl::robin_map<Entity, Instance> mInstanceMap;   // open addressing: one probe, no node per entry
};

} // namespace utils

#endif // TNT_UTILS_SINGLEINSTANCECOMPONENTMANAGER_H
