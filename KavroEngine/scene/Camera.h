// CCamera: a time-driven path of shots. The scene evaluates its active camera at the camera's
// time to set the projection and view of a frame.
#pragma once

#include "CameraPath.h"
#include "EngineObject.h"
#include "TimeController.h"
#include "Vector.h"

#include <KavroEngine/KavroScene.h>

inline constexpr IID IIDList_Camera[] = {IID_ICamera, IID_ITimeController, IID_IKavroEngineObject,
                                         IID_IUnknownEntry};

class CCamera : public TTimeController<ICamera, IIDList_Camera>
{
public:
    CCamera();
    ~CCamera() override;

    // ICamera
    STDMETHODIMP GetPerspective(CameraPerspective *out) override;
    STDMETHODIMP SetPerspective(const CameraPerspective *value) override;
    STDMETHODIMP GetFirstShot(CameraShot *out) override;
    STDMETHODIMP SetFirstShot(const CameraShot *value) override;
    STDMETHODIMP GetInnerShot(UINT index, CameraInnerShot *out) override;
    STDMETHODIMP SetInnerShot(UINT index, const CameraInnerShot *value) override;
    STDMETHODIMP AddInnerShot(const CameraInnerShot *value) override;
    STDMETHODIMP RemoveInnerShot(UINT index) override;
    STDMETHODIMP GetInnerShotCount(UINT *out) override;
    STDMETHODIMP GetLastShot(CameraShot *out) override;
    STDMETHODIMP SetLastShot(const CameraShot *value) override;
    STDMETHODIMP GetSmooth(int *out) override;
    STDMETHODIMP SetSmooth(int value) override;
    STDMETHODIMP GetUseShotPerspective(int *out) override;
    STDMETHODIMP SetUseShotPerspective(int value) override;

    // The state at time t (Fov .. Far and Position; SmoothFactor is not written).
    void Evaluate(double t, CameraShot &out) const;
    const CameraPerspective &Perspective() const { return m_Perspective; }

    // ObjectCore
    void DescribeSections(kavro::SectionList &sections) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void WriteSections(kavro::SectionWriter &writer) override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;

private:
    using Base = TTimeController<ICamera, IIDList_Camera>;

    // Grows the inner-shot list to count shots; new shots start all zero.
    void GrowInnerShots(uint32_t count);
    // Reads one of the four inner-shot sections: a count, then count records of recordBytes,
    // each handed to read with its shot.
    template <class ReadRecord>
    void ReadInnerShots(kavro::PayloadReader &payload, uint32_t recordBytes, ReadRecord read);

    CameraPerspective m_Perspective;
    CameraShot m_FirstShot;
    std_vector<CameraInnerShot, 2> m_InnerShots;
    CameraShot m_LastShot;
    int32_t m_iUseShotPerspective = 0;
    int32_t m_iSmooth = 1;
};
