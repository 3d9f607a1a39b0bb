// The camera: its path of shots at chosen times, its list of inner shots and its sections.
#include "SceneTestSupport.h"

#include "Camera.h"
#include "CameraPath.h"

#include <cmath>

using namespace kavro;

namespace {

// The perspective values match a new camera's shots, as NewCameraDefaults checks. Only the x
// position and the smooth factor vary.
CameraShot ShotAtX(double x, double smoothFactor)
{
    CameraShot shot = {};
    shot.Fov = 90;
    shot.Aspect = 1;
    shot.Near = 0.001;
    shot.Far = 10;
    shot.Position[0] = x;
    shot.SmoothFactor = smoothFactor;
    return shot;
}

CameraInnerShot InnerAt(double time, double x, double smoothFactor)
{
    CameraInnerShot shot;
    // Assigning through the base-class reference fills the CameraShot part; the time is then set
    // on its own.
    static_cast<CameraShot &>(shot) = ShotAtX(x, smoothFactor);
    shot.Time = time;
    return shot;
}

// A path over plain arrays of shots, evaluated for Position[0].
struct PathFixture
{
    // Positional initialisation in field order: Fov 90, Aspect 1, Near 0.001, Far 10, FitViewport
    // 0, FitSide 0.
    CameraPerspective perspective = {90, 1, 0.001, 10, 0, 0};
    CameraShot first = ShotAtX(0, 0);
    std::vector<CameraInnerShot> inner;
    CameraShot last = ShotAtX(0, 0);
    double total = 10;
    int smooth = 1;
    // Smoothing is on by default, but every shot's factor starts at 0.
    int useShotPerspective = 0;

    CameraShot At(double t) const
    {
        // The path is rebuilt from the fixture's fields on each call, so a test can change any
        // field between evaluations.
        CameraPath path = {&perspective, &first,   inner.data(), static_cast<uint32_t>(inner.size()),
                           &last,        total,    smooth,       useShotPerspective};
        CameraShot out = {};
        EvaluateCameraPath(path, t, out);
        return out;
    }
    double X(double t) const { return At(t).Position[0]; }
};

} // namespace

// The first shot is x 0 at t 0 and the last is x 10 at the total of 10, so x equals t within one
// period. The start shot's factor is 0, which is why both smooth settings give the same values. At
// t 12.5 the remainder 2.5 gives x 2.5.
TEST(CameraPathTest, StraightPathWithoutInnerShotsWrapsAtTheTotalTime)
{
    PathFixture path;
    path.last = ShotAtX(10, 1);
    for (int smooth : {0, 1}) {
        path.smooth = smooth;
        EXPECT_DOUBLE_EQ(path.X(2.5), 2.5);
        EXPECT_DOUBLE_EQ(path.X(10), 0);       // the remainder, not the wrapped time
        EXPECT_DOUBLE_EQ(path.X(12.5), 2.5);
        EXPECT_DOUBLE_EQ(path.X(-2.5), -2.5);  // negative times extrapolate the first segment
    }
}

// Every factor is 1 on a closed path 0 to 10 to 0. At t 2.5, halfway through the first segment,
// the curve passes the mid-point value 5. The values are symmetric around the inner shot (8.15 at
// both 4 and 6), and t 0 and t 10 agree at 1.25, closing the loop.
TEST(CameraPathTest, SmoothedClosedPathFollowsTheMidPointCurves)
{
    PathFixture path;
    path.first = ShotAtX(0, 1);
    path.inner = {InnerAt(5, 10, 1)};
    path.last = ShotAtX(0, 1);
    const struct
    {
        double t, x;
    } cases[] = {{1, 1.85}, {2.5, 5.0}, {4, 8.15}, {5, 8.75}, {6, 8.15}, {0, 1.25}, {10, 1.25}};
    for (const auto &c : cases)
        EXPECT_NEAR(path.X(c.t), c.x, 1e-12) << "t = " << c.t;
}

// The first shot's factor is 0, so the segment 0 to 5 stays linear: x 2 at t 1 and 8 at t 4. The
// segment after the inner shot (factor 1) is smoothed as in the closed-path test, so x jumps from
// 10 to 8.75 just past t 5.
TEST(CameraPathTest, TheStartShotFactorGatesSmoothingPerSegment)
{
    PathFixture path;
    path.first = ShotAtX(0, 0);
    path.inner = {InnerAt(5, 10, 1)};
    path.last = ShotAtX(0, 1);
    EXPECT_NEAR(path.X(1), 2, 1e-12);
    EXPECT_NEAR(path.X(4), 8, 1e-12);
    EXPECT_NEAR(path.X(5), 10, 1e-12);
    EXPECT_NEAR(path.X(6), 8.15, 1e-12);
    EXPECT_NEAR(path.X(5.000001), 8.75, 1e-5);  // the jump behind the inner shot
}

TEST(CameraPathTest, LinearWithoutSmoothingOrWithoutFactors)
{
    PathFixture path;
    path.inner = {InnerAt(4, 8, 0), InnerAt(6, 2, 0)};
    path.last = ShotAtX(10, 0);
    // Linear interpolation examples. At t 5, halfway between 8 at t 4 and 2 at t 6, x is 5. At t
    // 8, halfway from 2 at t 6 to 10 at t 10, x is 6.
    const double expected[][2] = {{2, 4}, {4, 8}, {5, 5}, {6, 2}, {8, 6}};
    path.smooth = 1;    // every factor 0
    for (const auto &e : expected)
        EXPECT_NEAR(path.X(e[0]), e[1], 1e-12) << "factors 0, t = " << e[0];
    path.smooth = 0;    // factors set, smoothing off
    path.first.SmoothFactor = path.last.SmoothFactor = 1;
    for (CameraInnerShot &shot : path.inner)
        shot.SmoothFactor = 1;
    for (const auto &e : expected)
        EXPECT_NEAR(path.X(e[0]), e[1], 1e-12) << "smoothing off, t = " << e[0];
}

// Around every shot the smoothed curve runs from the mid-point before it to the mid-point after
// it, so the path is continuous at each segment boundary and across the end of the period.
TEST(CameraPathTest, SmoothedPathIsContinuousAtEverySegmentBoundary)
{
    PathFixture path;
    path.first = ShotAtX(3, 0.5);
    path.inner = {InnerAt(2, -4, 0.7), InnerAt(5, 6, 1.0), InnerAt(7.5, 1, 0.3)};
    path.last = ShotAtX(3, 0.5);
    const double boundaries[] = {2, 5, 7.5};
    const double eps = 1e-9;
    for (double b : boundaries)
        EXPECT_NEAR(path.X(b - eps), path.X(b + eps), 1e-6) << "boundary " << b;
    // Just before the period ends, the path meets its value at t 0.
    EXPECT_NEAR(path.X(10 - eps), path.X(0), 1e-6) << "closing boundary";
    // The curve passes the segment midpoints' values between neighbouring shots.
    EXPECT_NEAR(path.X(3.5), (-4 + 6) / 2.0, 1e-12);
}

TEST(CameraPathTest, PerspectiveComesFromTheCameraUnlessTheShotsAreUsed)
{
    PathFixture path;
    path.perspective = {60, 1.5, 0.1, 100, 0, 0};
    path.first.Fov = 40;
    path.last.Fov = 80;
    CameraShot out = path.At(5);
    EXPECT_DOUBLE_EQ(out.Fov, 60);
    EXPECT_DOUBLE_EQ(out.Aspect, 1.5);
    EXPECT_DOUBLE_EQ(out.Far, 100);
    // With shot perspectives on, Fov and Aspect are interpolated between the first and last shots
    // instead of coming from the camera.
    path.useShotPerspective = 1;
    out = path.At(5);
    EXPECT_DOUBLE_EQ(out.Fov, 60);          // halfway between 40 and 80
    EXPECT_DOUBLE_EQ(out.Aspect, 1);
}

TEST(CameraPathTest, DegeneratePathsStayFinite)
{
    PathFixture path;
    path.total = 0;                          // a new camera's period
    path.last = ShotAtX(10, 0);
    // With a zero period the result is 0, the first shot's x, and not the last shot's 10.
    EXPECT_DOUBLE_EQ(path.X(3), 0);
    path.total = 10;
    // Two inner shots share time 5. The result must stay finite on either side of, and at, the
    // zero-length segment.
    path.inner = {InnerAt(5, 4, 1), InnerAt(5, 6, 1)};   // a segment of zero length
    for (double t : {4.9, 5.0, 5.1})
        EXPECT_TRUE(std::isfinite(path.X(t))) << t;
    path.inner = {InnerAt(7, 4, 1), InnerAt(3, 6, 1)};   // out of order: no pair brackets 5
    EXPECT_TRUE(std::isfinite(path.X(5)));
    // A NaN time must also give a finite position.
    EXPECT_TRUE(std::isfinite(path.X(NAN)));
}

// ---- The camera object ----------------------------------------------------------------------------

class CameraTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // SetUp creates the camera through the factory. TearDown releases it only when it exists,
        // because a failed ASSERT here leaves it null.
        ASSERT_EQ(m_pFactory->CreateCamera(&IID_ICamera, &m_pCamera), S_OK);
    }
    void TearDown() override
    {
        if (m_pCamera)
            m_pCamera->Release();
        SceneTest::TearDown();
    }
    // The cast relies on the factory's camera object being a CCamera.
    CCamera &Camera() { return *static_cast<CCamera *>(m_pCamera); }

    // The camera written out and read into a new camera (or into target).
    std::vector<uint8_t> Written(ICamera *camera)
    {
        IStdStream *stream = NewMemoryStream();
        // The camera writes its sections into a fresh memory stream, and the bytes are returned.
        EXPECT_EQ(camera->WriteToStream(stream, NULL), S_OK);
        std::vector<uint8_t> bytes = BytesOf(stream);
        stream->Release();
        return bytes;
    }
    void ReadInto(ICamera *camera, const std::vector<uint8_t> &bytes)
    {
        IStdStream *stream = StreamOf(bytes);
        // Reading gets the exact byte count. Warnings go to m_pWarnings, which the tests inspect
        // through Warnings().
        EXPECT_EQ(camera->ReadFromStream(stream, static_cast<LONG>(bytes.size()), m_pWarnings), S_OK);
        stream->Release();
    }

    ICamera *m_pCamera = nullptr;
};

TEST_F(CameraTest, NewCameraDefaults)
{
    double total = -1, time = -1;
    int smooth = -1, useShot = -1;
    UINT count = 99;
    CameraShot first = {}, last = {};
    CameraPerspective perspective = {};
    EXPECT_EQ(m_pCamera->GetTotalTime(&total), S_OK);
    EXPECT_EQ(m_pCamera->GetTime(&time), S_OK);
    m_pCamera->GetSmooth(&smooth);
    m_pCamera->GetUseShotPerspective(&useShot);
    m_pCamera->GetInnerShotCount(&count);
    m_pCamera->GetFirstShot(&first);
    m_pCamera->GetLastShot(&last);
    m_pCamera->GetPerspective(&perspective);
    EXPECT_EQ(total, 0.0);
    EXPECT_EQ(time, 0.0);
    EXPECT_EQ(smooth, 1);
    EXPECT_EQ(useShot, 0);
    EXPECT_EQ(count, 0u);
    for (const CameraShot *shot : {&first, &last}) {
        EXPECT_EQ(shot->Fov, 90.0);
        EXPECT_EQ(shot->Aspect, 1.0);
        EXPECT_EQ(shot->Near, 0.001);
        EXPECT_EQ(shot->Far, 10.0);
        EXPECT_EQ(shot->SmoothFactor, 0.0);
        for (double p : shot->Position)
            EXPECT_EQ(p, 0.0);
    }
    EXPECT_EQ(perspective.Fov, 90.0);
    EXPECT_EQ(perspective.FitViewport, 0);
    EXPECT_EQ(perspective.FitSide, 0);
    char name[32];
    m_pCamera->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Camera");
    // QueryInterface is called with a null out pointer. Only the result code is checked: the
    // camera answers to ITimeController but not to IDynamicObject.
    EXPECT_EQ(m_pCamera->QueryInterface(IID_ITimeController, nullptr), S_OK);
    EXPECT_EQ(m_pCamera->QueryInterface(IID_IDynamicObject, nullptr), E_NOINTERFACE);
}

TEST_F(CameraTest, InnerShotsKeepTheirOrderAndIndicesAreChecked)
{
    CameraInnerShot a = InnerAt(5, 1, 0), b = InnerAt(2, 2, 0), out = {};
    EXPECT_EQ(m_pCamera->AddInnerShot(nullptr), E_POINTER);
    EXPECT_EQ(m_pCamera->AddInnerShot(&a), S_OK);
    // Inner shots are kept in insertion order, not sorted by time.
    EXPECT_EQ(m_pCamera->AddInnerShot(&b), S_OK);     // earlier time, still appended
    EXPECT_EQ(m_pCamera->GetInnerShot(1, &out), S_OK);
    EXPECT_EQ(out.Time, 2.0);
    // An index equal to the count (2) is out of range for get, set and remove alike.
    EXPECT_EQ(m_pCamera->GetInnerShot(2, &out), E_INVALIDARG);
    EXPECT_EQ(m_pCamera->GetInnerShot(0, nullptr), E_POINTER);
    EXPECT_EQ(m_pCamera->SetInnerShot(2, &a), E_INVALIDARG);
    EXPECT_EQ(m_pCamera->RemoveInnerShot(2), E_INVALIDARG);
    EXPECT_EQ(m_pCamera->RemoveInnerShot(0), S_OK);
    // After removing index 0, the shot added second moves to index 0.
    EXPECT_EQ(m_pCamera->GetInnerShot(0, &out), S_OK);
    EXPECT_EQ(out.Position[0], 2.0);

    CameraPerspective perspective = {45, 2, 1, 50, 1, 1};
    EXPECT_EQ(m_pCamera->SetPerspective(&perspective), S_OK);
    CameraShot first = {};
    m_pCamera->GetFirstShot(&first);
    // Setting the camera perspective leaves the shots' own Fov of 90 untouched.
    EXPECT_EQ(first.Fov, 90.0);      // the shots keep their own perspectives
}

TEST_F(CameraTest, SectionsRoundTripEveryField)
{
    m_pCamera->SetTotalTime(12);
    m_pCamera->SetTime(3);
    CameraPerspective perspective = {45, 1.25, 0.5, 500, -1, 1};
    m_pCamera->SetPerspective(&perspective);
    CameraShot first = ShotAtX(1, 0.25), last = ShotAtX(-1, 0.75);
    first.Position[5] = 33;
    last.Near = 0.25;
    m_pCamera->SetFirstShot(&first);
    m_pCamera->SetLastShot(&last);
    CameraInnerShot inner[2] = {InnerAt(3, 4, 0.5), InnerAt(9, 5, 1)};
    inner[1].Fov = 70;
    for (const CameraInnerShot &shot : inner)
        m_pCamera->AddInnerShot(&shot);
    m_pCamera->SetSmooth(0);
    m_pCamera->SetUseShotPerspective(7);
    m_pCamera->SetName(L"Flyby", TRUE);

    std::vector<uint8_t> bytes = Written(m_pCamera);
    ICamera *copy = nullptr;
    ASSERT_EQ(m_pFactory->CreateCamera(&IID_ICamera, &copy), S_OK);
    ReadInto(copy, bytes);
    EXPECT_TRUE(Warnings().empty()) << Joined(Warnings());
    // Writing the copy again gives identical bytes, so reading loses nothing that writing stores.
    EXPECT_EQ(Written(copy), bytes);

    double total = 0, time = -1;
    copy->GetTotalTime(&total);
    copy->GetTime(&time);
    EXPECT_EQ(total, 12.0);
    EXPECT_EQ(time, 0.0);       // the time is not stored
    CameraPerspective p = {};
    copy->GetPerspective(&p);
    EXPECT_EQ(p.FitViewport, -1);
    EXPECT_EQ(p.Far, 500.0);
    CameraInnerShot out = {};
    copy->GetInnerShot(1, &out);
    EXPECT_EQ(out.Fov, 70.0);
    EXPECT_EQ(out.Time, 9.0);
    int useShot = 0;
    copy->GetUseShotPerspective(&useShot);
    EXPECT_EQ(useShot, 7);
    copy->Release();

    // Sections in order 0x10000 and 0 .. 13; 48-byte perspective, count-only inner sections.
    size_t offset = 0;
    std::vector<int64_t> ids;
    // Each section is an 8-byte id and an 8-byte payload length, followed by that many payload
    // bytes. The walk stops when fewer than 16 bytes remain. Ending exactly at the size means no
    // trailing bytes.
    while (offset + 16 <= bytes.size()) {
        ids.push_back(Int64At(bytes, offset));
        offset += 16 + static_cast<size_t>(Int64At(bytes, offset + 8));
    }
    EXPECT_EQ(offset, bytes.size());
    std::vector<int64_t> expected = {0x10000};
    for (int64_t id = 0; id <= 13; ++id)
        expected.push_back(id);
    EXPECT_EQ(ids, expected);
}

TEST_F(CameraTest, ReadingFewerInnerShotsKeepsTheRest)
{
    ICamera *two = nullptr;
    ASSERT_EQ(m_pFactory->CreateCamera(&IID_ICamera, &two), S_OK);
    for (int i = 0; i < 2; ++i) {
        CameraInnerShot shot = InnerAt(i + 1, 10 + i, 0);
        two->AddInnerShot(&shot);
    }
    for (int i = 0; i < 3; ++i) {
        CameraInnerShot shot = InnerAt(i + 5, 20 + i, 0);
        m_pCamera->AddInnerShot(&shot);
    }
    // Copying from a camera with two inner shots overwrites the first two of the three.
    EXPECT_EQ(m_pCamera->CopyFrom(two), S_OK);
    two->Release();
    UINT count = 0;
    m_pCamera->GetInnerShotCount(&count);
    EXPECT_EQ(count, 3u);
    CameraInnerShot out = {};
    m_pCamera->GetInnerShot(1, &out);
    EXPECT_EQ(out.Position[0], 11.0);
    m_pCamera->GetInnerShot(2, &out);
    // The third shot (time 5+2, x 20+2) is kept, so the count stays 3.
    EXPECT_EQ(out.Position[0], 22.0);
    EXPECT_EQ(out.Time, 7.0);
}

// An inner-shot count that the section's bytes cannot hold is damage: nothing is allocated for
// it, a warning names the section and the rest of the section is skipped.
TEST_F(CameraTest, InnerShotCountBeyondItsSectionIsRefused)
{
    std::vector<uint8_t> bytes;
    // Each count exceeds the single 48-byte record the section holds. One is huge, one negative,
    // and one merely three.
    const int64_t counts[] = {0x7FFFFFFF, -1, 3};
    for (int64_t count : counts) {
        bytes.clear();
        AppendInt64(bytes, 6);          // SN_CAMERA_INNER_SHOTS_POSITIONS
        // The length covers the 8-byte count plus one record of six doubles.
        AppendInt64(bytes, 8 + 48);     // room for one record
        AppendInt64(bytes, count);
        for (int i = 0; i < 6; ++i)
            AppendDouble(bytes, 1.0);
        ClearWarnings();
        ReadInto(m_pCamera, bytes);
        UINT n = 99;
        m_pCamera->GetInnerShotCount(&n);
        EXPECT_EQ(n, 0u) << count;
        std::string text = Joined(Warnings());
        EXPECT_NE(text.find("SN_CAMERA_INNER_SHOTS_POSITIONS\" beyond end of stream"), std::string::npos) << text;
        // The rest of the section is skipped, so no "didn't reach end" warning follows the first
        // one.
        EXPECT_EQ(text.find("didn't reach end"), std::string::npos) << text;
    }
}
