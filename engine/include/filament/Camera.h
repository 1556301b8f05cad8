#ifndef TNT_FILAMENT_CAMERA_H
#define TNT_FILAMENT_CAMERA_H

#include <filament/FilamentAPI.h>

#include <utils/Entity.h>
#include <utils/compiler.h>

#include <math/mat4.h>
#include <math/vec2.h>

namespace filament {

// A camera component: its projection. Its placement is the entity's transform.
class UTILS_PUBLIC Camera : public FilamentAPI {
public:
    enum class Projection : int {
        PERSPECTIVE,
        ORTHO,
    };

    enum class Fov : int {
        VERTICAL,
        HORIZONTAL,
    };

    void setProjection(Projection projection, double left, double right, double bottom, double top,
            double near, double far);
    // Degrees.
    void setProjection(double fovInDegrees, double aspect, double near, double far,
            Fov direction = Fov::VERTICAL);
    // Millimetres, for a 24mm-high sensor.
    void setLensProjection(double focalLengthInMillimeters, double aspect, double near, double far);
    void setCustomProjection(math::mat4 const& projection, double near, double far) noexcept;

    void setScaling(math::double2 scaling) noexcept;
    math::double2 getScaling() const noexcept;

    math::mat4 getProjectionMatrix() const noexcept;
    double getNear() const noexcept;
    double getCullingFar() const noexcept;

    // Of the last setProjection or setLensProjection; 0 for an orthographic or custom one.
    double getFieldOfViewInDegrees(Fov direction) const noexcept;
    double getFocalLength() const noexcept;

    utils::Entity getEntity() const noexcept;

protected:
    Camera() noexcept = default;
    ~Camera() = default;
};

} // namespace filament

#endif // TNT_FILAMENT_CAMERA_H
