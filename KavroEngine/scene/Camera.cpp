/*
 * Keeps a camera path of a perspective, a first shot, a growable list of inner shots and a last
 * shot, with smoothing and shot-perspective switches, behind ICamera getters and setters that
 * refuse null pointers and out-of-range indices. Evaluate packs pointers to this state and the
 * base's total time into a CameraPath for EvaluateCameraPath on each call. Persistence goes
 * through numbered sections: DescribeSections lists them after the base's, WriteSections writes
 * the base's and then each camera section in identifier order, and ReadSection dispatches by
 * identifier. Inner shots travel as four parallel sections, each a count followed by one record
 * per shot.
 */
#include "Camera.h"

#include "ClassRegistry.h"
#include "PayloadCounts.h"

#include <cstring>

KAVRO_REGISTER_CLASS(CCamera, TC_CAMERA, Camera, &IID_ICamera, NULL, true, false);

namespace {

// Section identifiers of the camera, in the order they are written.
enum : int64_t {
    // These values are the identifiers stored in the stream, so an existing value must not change.
    SN_CAMERA_TOTALTIME = 0,
    SN_CAMERA_PERSPECTIVE = 1,
    SN_CAMERA_FIRST_SHOT_PERSPECTIVE = 2,
    SN_CAMERA_FIRST_SHOT_POSITION = 3,
    SN_CAMERA_FIRST_SHOT_SMOOTH_FACTOR = 4,
    SN_CAMERA_INNER_SHOTS_PERSPECTIVE = 5,
    SN_CAMERA_INNER_SHOTS_POSITIONS = 6,
    SN_CAMERA_INNER_SHOTS_SMOOTH_FACTORS = 7,
    SN_CAMERA_INNER_SHOTS_TIMES = 8,
    SN_CAMERA_LAST_SHOT_PERSPECTIVE = 9,
    SN_CAMERA_LAST_SHOT_POSITION = 10,
    SN_CAMERA_LAST_SHOT_SMOOTH_FACTOR = 11,
    SN_CAMERA_SMOOTH = 12,
    SN_CAMERA_USE_SHOT_PERSPECTIVE = 13,
};

// DescribeSections adds each id with its name after the base's sections.
const kavro::SectionInfo kCameraSections[] = {
    {SN_CAMERA_TOTALTIME, "SN_CAMERA_TOTALTIME"},
    {SN_CAMERA_PERSPECTIVE, "SN_CAMERA_PERSPECTIVE"},
    {SN_CAMERA_FIRST_SHOT_PERSPECTIVE, "SN_CAMERA_FIRST_SHOT_PERSPECTIVE"},
    {SN_CAMERA_FIRST_SHOT_POSITION, "SN_CAMERA_FIRST_SHOT_POSITION"},
    {SN_CAMERA_FIRST_SHOT_SMOOTH_FACTOR, "SN_CAMERA_FIRST_SHOT_SMOOTH_FACTOR"},
    {SN_CAMERA_INNER_SHOTS_PERSPECTIVE, "SN_CAMERA_INNER_SHOTS_PERSPECTIVE"},
    {SN_CAMERA_INNER_SHOTS_POSITIONS, "SN_CAMERA_INNER_SHOTS_POSITIONS"},
    {SN_CAMERA_INNER_SHOTS_SMOOTH_FACTORS, "SN_CAMERA_INNER_SHOTS_SMOOTH_FACTORS"},
    {SN_CAMERA_INNER_SHOTS_TIMES, "SN_CAMERA_INNER_SHOTS_TIMES"},
    {SN_CAMERA_LAST_SHOT_PERSPECTIVE, "SN_CAMERA_LAST_SHOT_PERSPECTIVE"},
    {SN_CAMERA_LAST_SHOT_POSITION, "SN_CAMERA_LAST_SHOT_POSITION"},
    {SN_CAMERA_LAST_SHOT_SMOOTH_FACTOR, "SN_CAMERA_LAST_SHOT_SMOOTH_FACTOR"},
    {SN_CAMERA_SMOOTH, "SN_CAMERA_SMOOTH"},
    {SN_CAMERA_USE_SHOT_PERSPECTIVE, "SN_CAMERA_USE_SHOT_PERSPECTIVE"},
};

// One perspective record per shot is four doubles, Fov, Aspect, Near and Far: 4 × 8 = 32 bytes.
constexpr uint32_t kShotPerspectiveBytes = 32;
// One position record per shot is six doubles: 6 × 8 = 48 bytes.
constexpr uint32_t kShotPositionBytes = 48;

void ReadShotPerspective(kavro::PayloadReader &in, CameraShot &shot)
{
    shot.Fov = in.GetDouble();
    shot.Aspect = in.GetDouble();
    shot.Near = in.GetDouble();
    shot.Far = in.GetDouble();
}

void WriteShotPerspective(kavro::PayloadWriter &out, const CameraShot &shot)
{
    out.PutDouble(shot.Fov);
    out.PutDouble(shot.Aspect);
    out.PutDouble(shot.Near);
    out.PutDouble(shot.Far);
}

void ReadShotPosition(kavro::PayloadReader &in, CameraShot &shot)
{
    for (double &value : shot.Position)
        value = in.GetDouble();
}

void WriteShotPosition(kavro::PayloadWriter &out, const CameraShot &shot)
{
    for (double value : shot.Position)
        out.PutDouble(value);
}

CameraShot DefaultShot(const CameraPerspective &perspective)
{
    // Zero-initialising leaves Position and SmoothFactor at 0, so only the four perspective values
    // are taken over.
    CameraShot shot = {};
    shot.Fov = perspective.Fov;
    shot.Aspect = perspective.Aspect;
    shot.Near = perspective.Near;
    shot.Far = perspective.Far;
    return shot;
}

} // namespace

CCamera::CCamera()
{
    // A new camera has no period until one is set; the base starts at 1.0.
    m_dTotalTime = 0.0;
    // Fov 90, Aspect 1, Near 0.001, Far 10, with FitViewport and FitSide at 0; the first and last
    // shots start with those four values at position zero.
    m_Perspective = {90.0, 1.0, 0.001, 10.0, 0, 0};
    m_FirstShot = DefaultShot(m_Perspective);
    m_LastShot = m_FirstShot;
    SetNameText(L"Camera");
}

CCamera::~CCamera()
{
    m_InnerShots.Free();
}

STDMETHODIMP CCamera::GetPerspective(CameraPerspective *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Perspective;
    return S_OK;
}

STDMETHODIMP CCamera::SetPerspective(const CameraPerspective *value)
{
    if (!value)
        return E_POINTER;
    m_Perspective = *value;
    return S_OK;
}

STDMETHODIMP CCamera::GetFirstShot(CameraShot *out)
{
    if (!out)
        return E_POINTER;
    *out = m_FirstShot;
    return S_OK;
}

STDMETHODIMP CCamera::SetFirstShot(const CameraShot *value)
{
    if (!value)
        return E_POINTER;
    m_FirstShot = *value;
    return S_OK;
}

STDMETHODIMP CCamera::GetInnerShot(UINT index, CameraInnerShot *out)
{
    if (!out)
        return E_POINTER;
    // Any index from the shot count upwards is refused; an empty list refuses every index.
    if (index >= m_InnerShots.GetCount())
        return E_INVALIDARG;
    *out = m_InnerShots[index];
    return S_OK;
}

STDMETHODIMP CCamera::SetInnerShot(UINT index, const CameraInnerShot *value)
{
    if (!value)
        return E_POINTER;
    if (index >= m_InnerShots.GetCount())
        return E_INVALIDARG;
    m_InnerShots[index] = *value;
    return S_OK;
}

STDMETHODIMP CCamera::AddInnerShot(const CameraInnerShot *value)
{
    if (!value)
        return E_POINTER;
    // Shots are not sorted by Time here; evaluation expects ascending times and otherwise falls
    // back to one straight segment from the first to the last shot.
    m_InnerShots.Append(*value);
    return S_OK;
}

STDMETHODIMP CCamera::RemoveInnerShot(UINT index)
{
    if (index >= m_InnerShots.GetCount())
        return E_INVALIDARG;
    m_InnerShots.RemoveAt(index);
    return S_OK;
}

STDMETHODIMP CCamera::GetInnerShotCount(UINT *out)
{
    if (!out)
        return E_POINTER;
    *out = m_InnerShots.GetCount();
    return S_OK;
}

STDMETHODIMP CCamera::GetLastShot(CameraShot *out)
{
    if (!out)
        return E_POINTER;
    *out = m_LastShot;
    return S_OK;
}

STDMETHODIMP CCamera::SetLastShot(const CameraShot *value)
{
    if (!value)
        return E_POINTER;
    m_LastShot = *value;
    return S_OK;
}

STDMETHODIMP CCamera::GetSmooth(int *out)
{
    if (!out)
        return E_POINTER;
    *out = m_iSmooth;
    return S_OK;
}

STDMETHODIMP CCamera::SetSmooth(int value)
{
    // Any value is stored; evaluation smooths whenever it is nonzero and at least one inner shot
    // exists.
    m_iSmooth = value;
    return S_OK;
}

STDMETHODIMP CCamera::GetUseShotPerspective(int *out)
{
    if (!out)
        return E_POINTER;
    *out = m_iUseShotPerspective;
    return S_OK;
}

STDMETHODIMP CCamera::SetUseShotPerspective(int value)
{
    // Zero makes evaluation take Fov to Far from m_Perspective; any nonzero value takes them from
    // the shots.
    m_iUseShotPerspective = value;
    return S_OK;
}

void CCamera::Evaluate(double t, CameraShot &out) const
{
    // The path points into the live members, including the inner list's buffer, so it is built
    // afresh for each call and must not be kept after the list changes.
    kavro::CameraPath path = {&m_Perspective,  &m_FirstShot, m_InnerShots.GetData(), m_InnerShots.GetCount(),
                              &m_LastShot,     m_dTotalTime, m_iSmooth,              m_iUseShotPerspective};
    // With a total time of 10, t = 25 gives path time 5, and t = 10 gives 0.
    kavro::EvaluateCameraPath(path, t, out);
}

// ---- Object stream ---------------------------------------------------------------------------------

void CCamera::DescribeSections(kavro::SectionList &sections)
{
    Base::DescribeSections(sections);
    for (const kavro::SectionInfo &section : kCameraSections)
        sections.Add(section.id, section.name);
}

void CCamera::GrowInnerShots(uint32_t count)
{
    uint32_t old = m_InnerShots.GetCount();
    // The list never shrinks here: a smaller or equal count leaves it unchanged.
    if (count <= old)
        return;
    m_InnerShots.SetSize(count);
    // Only the added shots are zeroed: going from 2 to 5 shots clears shots 2 to 4 and leaves
    // shots 0 and 1 intact.
    memset(static_cast<void *>(&m_InnerShots[old]), 0, (count - old) * sizeof(CameraInnerShot));
}

template <class ReadRecord>
void CCamera::ReadInnerShots(kavro::PayloadReader &payload, uint32_t recordBytes, ReadRecord read)
{
    uint32_t n;
    // If ReadFittingCount refuses the count, the section is skipped and the shots keep their
    // values.
    if (!kavro::ReadFittingCount(payload, recordBytes, 0, n))
        return;
    // The list grows to the count but never shrinks: shots beyond it keep their values.
    GrowInnerShots(n);
    for (uint32_t i = 0; i < n; ++i)
        read(payload, m_InnerShots[i]);
}

void CCamera::ReadSection(int64_t id, kavro::PayloadReader &payload)
{
    switch (id) {
    case SN_CAMERA_TOTALTIME:
        m_dTotalTime = payload.GetDouble();
        break;
    case SN_CAMERA_PERSPECTIVE:
        m_Perspective.Fov = payload.GetDouble();
        m_Perspective.Aspect = payload.GetDouble();
        m_Perspective.Near = payload.GetDouble();
        m_Perspective.Far = payload.GetDouble();
        // The perspective section is four doubles and two int32 values, 40 bytes, in the same
        // order WriteSections puts them.
        m_Perspective.FitViewport = payload.GetInt32();
        m_Perspective.FitSide = payload.GetInt32();
        break;
    case SN_CAMERA_FIRST_SHOT_PERSPECTIVE: ReadShotPerspective(payload, m_FirstShot); break;
    case SN_CAMERA_FIRST_SHOT_POSITION: ReadShotPosition(payload, m_FirstShot); break;
    case SN_CAMERA_FIRST_SHOT_SMOOTH_FACTOR: m_FirstShot.SmoothFactor = payload.GetDouble(); break;
    case SN_CAMERA_INNER_SHOTS_PERSPECTIVE:
        ReadInnerShots(payload, kShotPerspectiveBytes, ReadShotPerspective);
        break;
    case SN_CAMERA_INNER_SHOTS_POSITIONS:
        ReadInnerShots(payload, kShotPositionBytes, ReadShotPosition);
        break;
    case SN_CAMERA_INNER_SHOTS_SMOOTH_FACTORS:
        // Smoothing factors and times are one double per shot, 8 bytes per record.
        ReadInnerShots(payload, 8, [](kavro::PayloadReader &in, CameraInnerShot &shot) {
            shot.SmoothFactor = in.GetDouble();
        });
        break;
    case SN_CAMERA_INNER_SHOTS_TIMES:
        ReadInnerShots(payload, 8, [](kavro::PayloadReader &in, CameraInnerShot &shot) { shot.Time = in.GetDouble(); });
        break;
    case SN_CAMERA_LAST_SHOT_PERSPECTIVE: ReadShotPerspective(payload, m_LastShot); break;
    case SN_CAMERA_LAST_SHOT_POSITION: ReadShotPosition(payload, m_LastShot); break;
    case SN_CAMERA_LAST_SHOT_SMOOTH_FACTOR: m_LastShot.SmoothFactor = payload.GetDouble(); break;
    case SN_CAMERA_SMOOTH: m_iSmooth = payload.GetInt32(); break;
    case SN_CAMERA_USE_SHOT_PERSPECTIVE: m_iUseShotPerspective = payload.GetInt32(); break;
    // Identifiers the camera does not know go to the base, so its own sections still load.
    default: Base::ReadSection(id, payload); break;
    }
}

void CCamera::WriteSections(kavro::SectionWriter &writer)
{
    // The base's sections come first and the camera's follow in identifier order, the order
    // kCameraSections lists.
    Base::WriteSections(writer);
    using kavro::PayloadWriter;
    const uint32_t n = m_InnerShots.GetCount();
    // Each inner-shot section starts with the shot count n and is followed by n records, the
    // layout ReadInnerShots expects.
    auto innerShots = [&](int64_t id, void (*write)(PayloadWriter &, const CameraInnerShot &)) {
        writer.Section(id, [&](PayloadWriter &w) {
            w.PutUInt32(n);
            for (const CameraInnerShot &shot : m_InnerShots)
                write(w, shot);
        });
    };

    writer.Section(SN_CAMERA_TOTALTIME, [&](PayloadWriter &w) { w.PutDouble(m_dTotalTime); });
    writer.Section(SN_CAMERA_PERSPECTIVE, [&](PayloadWriter &w) {
        w.PutDouble(m_Perspective.Fov);
        w.PutDouble(m_Perspective.Aspect);
        w.PutDouble(m_Perspective.Near);
        w.PutDouble(m_Perspective.Far);
        w.PutInt32(m_Perspective.FitViewport);
        w.PutInt32(m_Perspective.FitSide);
    });
    writer.Section(SN_CAMERA_FIRST_SHOT_PERSPECTIVE, [&](PayloadWriter &w) { WriteShotPerspective(w, m_FirstShot); });
    writer.Section(SN_CAMERA_FIRST_SHOT_POSITION, [&](PayloadWriter &w) { WriteShotPosition(w, m_FirstShot); });
    writer.Section(SN_CAMERA_FIRST_SHOT_SMOOTH_FACTOR, [&](PayloadWriter &w) { w.PutDouble(m_FirstShot.SmoothFactor); });
    innerShots(SN_CAMERA_INNER_SHOTS_PERSPECTIVE, [](PayloadWriter &w, const CameraInnerShot &s) { WriteShotPerspective(w, s); });
    innerShots(SN_CAMERA_INNER_SHOTS_POSITIONS, [](PayloadWriter &w, const CameraInnerShot &s) { WriteShotPosition(w, s); });
    innerShots(SN_CAMERA_INNER_SHOTS_SMOOTH_FACTORS, [](PayloadWriter &w, const CameraInnerShot &s) { w.PutDouble(s.SmoothFactor); });
    innerShots(SN_CAMERA_INNER_SHOTS_TIMES, [](PayloadWriter &w, const CameraInnerShot &s) { w.PutDouble(s.Time); });
    writer.Section(SN_CAMERA_LAST_SHOT_PERSPECTIVE, [&](PayloadWriter &w) { WriteShotPerspective(w, m_LastShot); });
    writer.Section(SN_CAMERA_LAST_SHOT_POSITION, [&](PayloadWriter &w) { WriteShotPosition(w, m_LastShot); });
    writer.Section(SN_CAMERA_LAST_SHOT_SMOOTH_FACTOR, [&](PayloadWriter &w) { w.PutDouble(m_LastShot.SmoothFactor); });
    writer.Section(SN_CAMERA_SMOOTH, [&](PayloadWriter &w) { w.PutInt32(m_iSmooth); });
    writer.Section(SN_CAMERA_USE_SHOT_PERSPECTIVE, [&](PayloadWriter &w) { w.PutInt32(m_iUseShotPerspective); });
}

void CCamera::CompactArrays()
{
    Base::CompactArrays();
    // The inner-shot list is compacted after the base's arrays.
    m_InnerShots.Compact();
}

uint32_t CCamera::GetArraysMemorySize()
{
    // The reported size includes the inner-shot list's allocation, not only the bytes its shots
    // fill.
    return Base::GetArraysMemorySize() + m_InnerShots.GetAllocatedBytes();
}
