/*
 * Builds camera projections, keeps the values they were derived from, and ties cameras to
 * entities. The lens setter turns a focal length into an angle for the field-of-view setter, which
 * turns the angle into frustum planes for the general setProjection. That last one clears the
 * angles and focal length, so the other two fill them in after their call. The public Camera
 * methods cast to FCamera and work on its fields.
 */
#include "FCamera.h"

#include <utils/Panic.h>

#include <cmath>

namespace filament {

using namespace math;
using utils::Entity;

static constexpr double SENSOR_HEIGHT_MM = 24.0;

void FCamera::setProjection(Projection projection, double left, double right, double bottom, double top,
        double near, double far) {
    // A failure throws before a field is written, so the camera keeps its former projection.
    // Perspective needs 0 < near < far; an orthographic projection only needs the two to differ.
    ASSERT_PRECONDITION(!(left == right || bottom == top ||
                                 (projection == Projection::PERSPECTIVE && (near <= 0 || far <= near)) ||
                                 (projection == Projection::ORTHO && (near == far))),
            "Camera preconditions not met in setProjection(%s, %f, %f, %f, %f, %f, %f)",
            projection == Projection::PERSPECTIVE ? "PERSPECTIVE" : "ORTHO", left, right, bottom, top, near, far);
    mat4 p;
    if (projection == Projection::PERSPECTIVE) {
        p = mat4::frustum(left, right, bottom, top, near, far);
    } else {
        p = mat4::ortho(left, right, bottom, top, near, far);
    }
    mProjection = p;
    mNear = near;
    mFar = far;
    mVerticalFov = mHorizontalFov = mFocalLength = 0.0;
}

void FCamera::setProjection(double fovInDegrees, double aspect, double near, double far, Fov direction) {
    // h is the half extent of the near plane along the given direction: 90 degrees gives tan(45
    // degrees) = 1, so h = near. With aspect 2, VERTICAL then gives half sizes of 2 * near by
    // near, HORIZONTAL near by near / 2.
    double const h = std::tan(fovInDegrees * M_PI / 360.0) * near;
    double const w = h * aspect;
    double const halfHeight = direction == Fov::VERTICAL ? h : h / aspect;
    double const halfWidth = direction == Fov::VERTICAL ? w : h;
    setProjection(Projection::PERSPECTIVE, -halfWidth, halfWidth, -halfHeight, halfHeight, near, far);
    double const tanHalfV = halfHeight / near;
    double const tanHalfH = halfWidth / near;
    // Must follow the setProjection call, which zeroes this field and the two set below.
    mVerticalFov = 2.0 * std::atan(tanHalfV) * 180.0 / M_PI;
    mHorizontalFov = 2.0 * std::atan(tanHalfH) * 180.0 / M_PI;
    mFocalLength = (SENSOR_HEIGHT_MM * 0.5) / tanHalfV;
}

void FCamera::setLensProjection(double focalLengthInMillimeters, double aspect, double near, double far) {
    // A 12 mm lens gives 2 * atan(24 / 24), which is 90 degrees.
    double const fov = 2.0 * std::atan(SENSOR_HEIGHT_MM / (2.0 * focalLengthInMillimeters)) * 180.0 / M_PI;
    setProjection(fov, aspect, near, far, Fov::VERTICAL);
    // Stores the exact input over the value that came back through atan and tan.
    mFocalLength = focalLengthInMillimeters;
}

void FCamera::setCustomProjection(mat4 const& projection, double near, double far) noexcept {
    mProjection = projection;
    mNear = near;
    mFar = far;
    mVerticalFov = mHorizontalFov = mFocalLength = 0.0;
}

FCamera* FCameraManager::create(Entity entity) {
    if (entity.isNull()) {
        return nullptr;
    }
    auto const i = mManager.addComponent(entity);
    auto& camera = mManager.elementAt<0>(i);
    // A second create for the same entity reuses the slot but deletes the old camera, so earlier
    // pointers to it become invalid.
    camera.reset(new FCamera(entity));
    return camera.get();
}

FCamera* FCameraManager::get(Entity entity) noexcept {
    auto const i = mManager.getInstance(entity);
    // Instance 0 means no camera and must not reach elementAt, which panics on it.
    return i ? mManager.elementAt<0>(i).get() : nullptr;
}

// The public class forwards to the implementation.

void Camera::setProjection(Projection projection, double left, double right, double bottom, double top,
        double near, double far) {
    downcast(*this).setProjection(projection, left, right, bottom, top, near, far);
}
void Camera::setProjection(double fovInDegrees, double aspect, double near, double far, Fov direction) {
    downcast(*this).setProjection(fovInDegrees, aspect, near, far, direction);
}
void Camera::setLensProjection(double focalLengthInMillimeters, double aspect, double near, double far) {
    downcast(*this).setLensProjection(focalLengthInMillimeters, aspect, near, far);
}
void Camera::setCustomProjection(mat4 const& projection, double near, double far) noexcept {
    downcast(*this).setCustomProjection(projection, near, far);
}
void Camera::setScaling(double2 scaling) noexcept { downcast(*this).mScaling = scaling; }
double2 Camera::getScaling() const noexcept { return downcast(*this).mScaling; }
mat4 Camera::getProjectionMatrix() const noexcept {
    FCamera const& c = downcast(*this);
    // Scaling multiplies from the left, so it acts on x and y after the projection. It is applied
    // on each read, which is why a new projection keeps it.
    return mat4{ c.mScaling.x, 0, 0, 0,  0, c.mScaling.y, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1 } * c.mProjection;
}
double Camera::getNear() const noexcept { return downcast(*this).mNear; }
double Camera::getCullingFar() const noexcept { return downcast(*this).mFar; }
double Camera::getFieldOfViewInDegrees(Fov direction) const noexcept {
    FCamera const& c = downcast(*this);
    return direction == Fov::VERTICAL ? c.mVerticalFov : c.mHorizontalFov;
}
double Camera::getFocalLength() const noexcept { return downcast(*this).mFocalLength; }
Entity Camera::getEntity() const noexcept { return downcast(*this).mEntity; }

} // namespace filament
