// Occlusion queries: names, ownership, counting visible samples, and answers that never wait forever.
#include "D3DTestWindow.h"

namespace {

// Fixture for the occlusion-query tests: every test starts from a cleared scene, and Count wraps
// one query around one quad.
class GlQueryTest : public D3DTest
{
protected:
    void SetUp() override
    {
        D3DTest::SetUp();
        // ClearScene is skipped after a fatal failure in the base setup, so a failed setup is not
        // followed by drawing.
        if (!HasFatalFailure())
            ClearScene();
    }

    // Samples counted while drawing a rectangle from x0 to x1 and y0 to y1 (device coordinates).
    GLuint Count(GLuint name, double x0, double y0, double x1, double y1)
    {
        glBeginQueryARB(gl::SAMPLES_PASSED, name);
        glBegin(gl::QUADS);
        glVertex2d(x0, y0);
        glVertex2d(x1, y0);
        glVertex2d(x1, y1);
        glVertex2d(x0, y1);
        glEnd();
        glEndQueryARB(gl::SAMPLES_PASSED);
        // The sentinel is above any count a 64 by 64 window can give, so a read that writes
        // nothing cannot pass for a result.
        GLuint result = 12345;
        glGetQueryObjectuivARB(name, gl::QUERY_RESULT, &result);
        return result;
    }
};

} // namespace

// Generation takes the lowest free names and sizes the table to hold them, so three names leave
// four entries, slot 0 included.
TEST_F(GlQueryTest, NamesAreReservedAtGeneration)
{
    GLuint names[3] = {0, 0, 0};
    glGenQueriesARB(3, names);
    EXPECT_EQ(1u, names[0]);
    EXPECT_EQ(2u, names[1]);
    EXPECT_EQ(3u, names[2]);
    EXPECT_EQ(4u, g_gl.queries.GetCount());
    EXPECT_TRUE(glIsQueryARB(2));
    EXPECT_FALSE(glIsQuery(0));
    EXPECT_FALSE(glIsQuery(4));

    // Beginning name 2 gives it a query object, which is what lets the delete below free the name.
    Count(2, -1, -1, 1, 1);
    glDeleteQueriesARB(1, &names[1]);
    EXPECT_FALSE(glIsQueryARB(2));
    GLuint next = 0;
    glGenQueries(1, &next);
    EXPECT_EQ(2u, next) << "the deleted name is free again";

    // A name that was never begun has no query object and stays owned through a delete.
    glDeleteQueries(1, &names[2]);
    EXPECT_TRUE(glIsQueryARB(3));
    glGenQueriesARB(1, &next);
    // Names 1 to 3 are all owned again (2 was taken back above), so the next free name is 4.
    EXPECT_EQ(4u, next);
}

TEST_F(GlQueryTest, SamplesOfVisibleDrawingAreCounted)
{
    GLuint q = 0;
    glGenQueriesARB(1, &q);
    GLuint half = Count(q, -1, -1, 0, 1);
    // The quad spans x from -1 to 0, the left half of the kSize by kSize window; with 64 pixels a
    // side that is 64 × 64 / 2 = 2048 samples.
    EXPECT_EQ(static_cast<GLuint>(kSize * kSize / 2), half);
    // The first begin creates the query object, and the end sets the running name back to 0.
    EXPECT_NE(nullptr, g_gl.queries[q].query);
    EXPECT_EQ(0u, g_gl.runningQuery);

    // Hidden behind the depth of what was drawn: nothing counts.
    glEnable(gl::DEPTH_TEST);
    glDepthFunc(gl::NEVER + 1);   // GL_LESS
    glBegin(gl::QUADS);
    // This quad at depth 0.1 fills the depth buffer, so the triangle at 0.5 fails the LESS test on
    // every pixel and counts 0 samples.
    glVertex3d(-1, -1, 0.1);
    glVertex3d(1, -1, 0.1);
    glVertex3d(1, 1, 0.1);
    glVertex3d(-1, 1, 0.1);
    glEnd();
    glBeginQueryARB(gl::SAMPLES_PASSED, q);
    glBegin(gl::TRIANGLES);
    glVertex3d(-1, -1, 0.5);
    glVertex3d(1, -1, 0.5);
    glVertex3d(-1, 1, 0.5);
    glEnd();
    glEndQuery(gl::SAMPLES_PASSED);
    GLuint hidden = 99;
    glGetQueryObjectuiv(q, gl::QUERY_RESULT, &hidden);
    EXPECT_EQ(0u, hidden);

    GLuint available = 0;
    glGetQueryObjectuivARB(q, gl::QUERY_RESULT_AVAILABLE, &available);
    EXPECT_EQ(1u, available);
    // available already holds 1, so this only checks that an unknown parameter does not change it
    // to anything else.
    glGetQueryObjectuivARB(q, 0x1234, &available);
    EXPECT_EQ(1u, available);
}

TEST_F(GlQueryTest, WrongTargetsAndNamesAreIgnored)
{
    GLuint q = 0;
    glGenQueriesARB(1, &q);
    // A target other than SAMPLES_PASSED neither creates a query object nor starts a query; names
    // 0 and 40 (never generated) start nothing either.
    glBeginQueryARB(0x1234, q);
    EXPECT_EQ(nullptr, g_gl.queries[q].query);
    glBeginQueryARB(gl::SAMPLES_PASSED, 0);
    glBeginQueryARB(gl::SAMPLES_PASSED, 40);
    EXPECT_EQ(0u, g_gl.runningQuery);
    GLuint result = 0;
    // An unknown name answers 1, the same as a visible result, rather than leaving 0.
    glGetQueryObjectuivARB(40, gl::QUERY_RESULT, &result);
    EXPECT_EQ(1u, result) << "an unknown name answers visible";

    // A query begun and never ended answers at once.
    glBeginQueryARB(gl::SAMPLES_PASSED, q);
    EXPECT_EQ(q, g_gl.runningQuery);
    // The ten-second bound shows the read returns without waiting for a query that was never
    // ended.
    DWORD start = GetTickCount();
    result = 7;
    glGetQueryObjectuivARB(q, gl::QUERY_RESULT, &result);
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_EQ(1u, result) << "a running query counts as visible";
    glEndQueryARB(0x1234);
    EXPECT_EQ(q, g_gl.runningQuery) << "the wrong target ends nothing";
    glEndQueryARB(gl::SAMPLES_PASSED);
    EXPECT_EQ(0u, g_gl.runningQuery);
}

TEST_F(GlQueryTest, NamesBelongToTheirDevice)
{
    D3DTestWindow other;
    // A second window with its own context gives a second device, whose generated names the first
    // device does not own.
    HGLRC second = wglCreateContext(other.DC());
    ASSERT_TRUE(second);
    ASSERT_TRUE(wglMakeCurrent(other.DC(), second));
    GLuint foreign = 0;
    glGenQueriesARB(1, &foreign);
    ASSERT_TRUE(wglMakeCurrent(m_pWindow->DC(), m_hRC));
    EXPECT_FALSE(glIsQueryARB(foreign));
    glBeginQueryARB(gl::SAMPLES_PASSED, foreign);
    EXPECT_EQ(nullptr, g_gl.queries[foreign].query) << "another device's name does nothing";
    EXPECT_EQ(0u, g_gl.runningQuery);

    // Query objects go with their device; the names stay owned.
    ASSERT_TRUE(wglMakeCurrent(other.DC(), second));
    // Begun and ended on its own device, the name gets a query object; deleting that context
    // releases the object but keeps the table entry.
    glBeginQueryARB(gl::SAMPLES_PASSED, foreign);
    glEndQueryARB(gl::SAMPLES_PASSED);
    ASSERT_NE(nullptr, g_gl.queries[foreign].query);
    EXPECT_TRUE(wglDeleteContext(second));
    EXPECT_EQ(nullptr, g_gl.queries[foreign].query);
    // The fixture's own context is made current again, so later calls go to the first device.
    ASSERT_TRUE(wglMakeCurrent(m_pWindow->DC(), m_hRC));
}

TEST_F(GlQueryTest, FinishWaitsForTheDrawingBeforeIt)
{
    GLuint name = 0;
    glGenQueriesARB(1, &name);
    glBeginQueryARB(gl::SAMPLES_PASSED, name);
    glColor3f(1, 1, 1);
    glBegin(gl::TRIANGLE_STRIP);
    glVertex2d(-1, -1);
    glVertex2d(1, -1);
    glVertex2d(-1, 1);
    glVertex2d(1, 1);
    glEnd();
    glEndQueryARB(gl::SAMPLES_PASSED);
    // glFinish is what makes the result ready: GetData with flags 0 neither flushes nor waits, and
    // the strip covers the whole kSize by kSize window.
    glFinish();
    // Asked without a flush and without waiting, the result is there.
    DWORD samples = 0;
    ASSERT_TRUE(g_gl.queries[name].query);
    EXPECT_EQ(S_OK, g_gl.queries[name].query->GetData(&samples, sizeof(samples), 0));
    EXPECT_EQ(static_cast<DWORD>(kSize * kSize), samples);
    glDeleteQueriesARB(1, &name);
}
