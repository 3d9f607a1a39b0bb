// Scenes and cameras: the records they keep and their interfaces.
//
// A scene owns one root model, an ordered list of cameras with one of them active, its fog
// settings and the sound distance settings. A camera is a time controller whose path of shots
// gives the projection and view at each time.
#pragma once

#include "KavroInterfaces.h"
#include "KavroModel.h"
#include "KavroTypes.h"

#include <cstdint>

// ---- Camera records ------------------------------------------------------------------------------

// How a camera projects: vertical (or fitted) field of view in degrees, width over height, near
// and far distances. With FitViewport the aspect comes from the viewport; FitSide then lets the
// field of view span the shorter side (non-zero) or the longer one (0).
struct CameraPerspective
{
    double Fov;
    double Aspect;
    double Near;
    double Far;
    int32_t FitViewport;
    int32_t FitSide;
};

// A complete camera state. Position: eye x, y, z, then the turn about the y axis, the tilt about
// the x axis and a third angle the view does not use, all in degrees. SmoothFactor pulls the
// smoothed path towards the shot (0 leaves the curve on the mid-points).
struct CameraShot
{
    double Fov;
    double Aspect;
    double Near;
    double Far;
    double Position[6];
    double SmoothFactor;
};

// A shot between the first and the last one, at its own time on the path.
struct CameraInnerShot : CameraShot
{
    double Time;
};

// ---- Scene records -------------------------------------------------------------------------------

// Fog kinds and functions of FogSettings.
enum : uint32_t {
    FOG_NONE = 0,
    FOG_OPENGL = 1,
    FOG_LAYERED = 2,
};
enum : uint32_t {
    FOG_LINEAR = 0,
    FOG_EXP = 1,
    FOG_EXP2 = 2,   // every value other than 0 and 1 acts as this
};

struct FogSettings
{
    uint32_t Type;          // FOG_NONE, FOG_OPENGL, FOG_LAYERED; other values act as FOG_NONE
    uint32_t Function;      // FOG_LINEAR, FOG_EXP, FOG_EXP2
    uint8_t Color[4];       // red, green, blue, alpha (alpha only for layered fog)
    double Start;           // linear start; near end of layered fog
    double End;             // linear end; far end of layered fog
    double Density;         // exponential density; layered fog draws 256 x Density planes
};

// What the sound scheduling sends to the audio server.
struct SoundDistanceSettings
{
    int32_t DistanceModel;
    float MaxDistance;
    float ReferenceDistance;
    float RolloffFactor;
};

// ---- Interfaces ----------------------------------------------------------------------------------

// A path of shots over the period of the time controller: the first shot at time 0, the inner
// shots at their times (kept in the order they were added), the last shot at the total time.
struct ICamera : ITimeController
{
    virtual HRESULT STDMETHODCALLTYPE GetPerspective(CameraPerspective *out) = 0;
    // The shots keep their own perspectives.
    virtual HRESULT STDMETHODCALLTYPE SetPerspective(const CameraPerspective *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFirstShot(CameraShot *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFirstShot(const CameraShot *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInnerShot(UINT index, CameraInnerShot *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetInnerShot(UINT index, const CameraInnerShot *value) = 0;
    // Appends a copy; nothing sorts the shots by time.
    virtual HRESULT STDMETHODCALLTYPE AddInnerShot(const CameraInnerShot *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveInnerShot(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInnerShotCount(UINT *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLastShot(CameraShot *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLastShot(const CameraShot *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSmooth(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSmooth(int value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUseShotPerspective(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUseShotPerspective(int value) = 0;
};

// The top-level object drawn once per frame. GetRootModel and GetCamera hand out a reference
// that the caller releases. No camera operation adjusts the active camera index.
struct IScene : IKavroEngineObject
{
    virtual HRESULT STDMETHODCALLTYPE GetRootModel(IModel **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCamera(UINT index, ICamera **out) = 0;
    // Appends a new camera; out may be NULL.
    virtual HRESULT STDMETHODCALLTYPE AddCamera(ICamera **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveCamera(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCameraCount(UINT *out) = 0;
    // Any value that is not a valid index means no active camera.
    virtual HRESULT STDMETHODCALLTYPE GetActiveCamera(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActiveCamera(int index) = 0;
    // -1 when the camera is not in the list.
    virtual HRESULT STDMETHODCALLTYPE GetCameraIndex(ICamera *camera, int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveCamera(ICamera *camera, int index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFogSettings(FogSettings *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFogSettings(const FogSettings *value) = 0;
    // Draws the scene; with useCamera the active camera sets projection and view.
    virtual HRESULT STDMETHODCALLTYPE Render(int useCamera) = 0;
    // Reads or writes a scene file body at the stream's position (header "SCENE64").
    virtual HRESULT STDMETHODCALLTYPE LoadScene(IStdStream *stream, LONG size, IStrings *messages) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveScene(IStdStream *stream, LONG *outSize) = 0;
    // Empties the root model and releases every camera; name and settings stay.
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};
