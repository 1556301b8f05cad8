/*
 * Holds the camera state behind the public Camera class and a manager that owns at most one camera
 * per entity. Manager slots hold unique_ptrs, so a slot may move while its FCamera stays where it
 * is, until the component is destroyed or replaced.
 */
#ifndef VELKARI_ENGINE_CORE_FCAMERA_H
#define VELKARI_ENGINE_CORE_FCAMERA_H

#include <filament/Camera.h>

#include <utils/Entity.h>
#include <utils/SingleInstanceComponentManager.h>

#include <math/mat4.h>
#include <math/vec2.h>

#include <memory>

namespace filament {

class FCamera : public Camera {
public:
    explicit FCamera(utils::Entity entity) noexcept : mEntity(entity) {}

    void setProjection(Projection projection, double left, double right, double bottom, double top,
            double near, double far);
    void setProjection(double fovInDegrees, double aspect, double near, double far, Fov direction);
    void setLensProjection(double focalLengthInMillimeters, double aspect, double near, double far);
    void setCustomProjection(math::mat4 const& projection, double near, double far) noexcept;

    math::mat4 mProjection;
    // Kept apart from mProjection and multiplied in when the matrix is read.
    math::double2 mScaling = { 1.0, 1.0 };
    double mNear = 0.1;
    double mFar = 100.0;
    double mVerticalFov = 0.0;   // degrees; 0 when not a perspective from a field of view
    double mHorizontalFov = 0.0;
    double mFocalLength = 0.0;   // millimetres
    utils::Entity mEntity;
};

// Camera components; the cameras live on the heap so that pointers to them stay put.
class FCameraManager {
public:
    // Null for the null entity; an existing camera of the entity is replaced.
    FCamera* create(utils::Entity entity);
    FCamera* get(utils::Entity entity) noexcept;
    // Deletes the camera as well; does nothing when the entity has none.
    void destroy(utils::Entity entity) noexcept { mManager.removeComponent(entity); }
    size_t getComponentCount() const noexcept { return mManager.getComponentCount(); }

private:
    utils::SingleInstanceComponentManager<std::unique_ptr<FCamera>> mManager;
};

// Unchecked cast: c must really be an FCamera, as the cameras made by FCameraManager are.
inline FCamera& downcast(Camera& c) noexcept { return static_cast<FCamera&>(c); }
inline FCamera const& downcast(Camera const& c) noexcept { return static_cast<FCamera const&>(c); }

} // namespace filament

#endif // VELKARI_ENGINE_CORE_FCAMERA_H
