// gluProject and gluUnProject of KavroGLU32, loaded by name and compared with worked values and
// with the platform's GLU (which this program links), whose window depth runs 0..1 where ours
// keeps Direct3D's normalised depth.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Both exports have this signature, so one pointer type serves both GetProcAddress results.
typedef GLint(WINAPI *ProjectFn)(GLdouble, GLdouble, GLdouble, const GLdouble *, const GLdouble *,
                                 const GLint *, GLdouble *, GLdouble *, GLdouble *);

// Each test loads the library by file name and resolves both entry points by name; a failed ASSERT
// in SetUp ends the test before its body runs, and TearDown frees the module only if it was
// loaded.
class KavroGLU32Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_module = LoadLibraryA("KavroGLU32.dll");
        ASSERT_TRUE(m_module != NULL) << "KavroGLU32.dll did not load: " << GetLastError();
        // The cast goes through void * to turn the FARPROC into the typed pointer.
        m_project = reinterpret_cast<ProjectFn>(reinterpret_cast<void *>(GetProcAddress(m_module, "gluProject")));
        m_unProject = reinterpret_cast<ProjectFn>(reinterpret_cast<void *>(GetProcAddress(m_module, "gluUnProject")));
        ASSERT_TRUE(m_project && m_unProject);
    }
    void TearDown() override
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    HMODULE m_module = NULL;
    ProjectFn m_project = nullptr;
    ProjectFn m_unProject = nullptr;
};

// The identity matrix, the same in column-major and row-major order.
const GLdouble kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A column-major perspective (fovy 60, aspect 4/3, near 1, far 100) and a model-view that turns
// and moves the scene, as gluPerspective and glRotate/glTranslate would build them.
void Perspective(GLdouble m[16])
{
    // f is 1 / tan(30 degrees), about 1.732, for fovy 60. m[10] = -101/99, about -1.0202, and
    // m[14] = -200/99, about -2.0202; m[11] = -1 puts -z into w.
    const double f = 1.0 / std::tan(30.0 * 3.14159265358979 / 180.0), n = 1.0, fa = 100.0;
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m[0] = f / (4.0 / 3.0);
    m[5] = f;
    m[10] = (fa + n) / (n - fa);
    m[11] = -1;
    m[14] = 2 * fa * n / (n - fa);
}

void TurnedModelView(GLdouble m[16])
{
    const double a = 0.5, c = std::cos(a), s = std::sin(a);
    // A turn of 0.5 radians about y, with the translation (0.5, -1, -10) in elements 12 to 14,
    // which moves the points into the frustum.
    const GLdouble r[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0.5, -1.0, -10.0, 1};
    for (int i = 0; i < 16; ++i)
        m[i] = r[i];
}

TEST_F(KavroGLU32Test, ProjectsWorkedPoints)
{
    // With identity matrices, x and y from -1 to 1 map straight across the viewport. The shifted
    // viewport gives x = 20 + 0.75 * 200 = 170 and y = 30 + 0.25 * 100 = 55; z passes through
    // unchanged, so -1 stays -1.
    struct Case {
        const char *name;
        GLdouble point[3];
        GLint viewport[4];
        GLdouble expected[3];
    } cases[] = {
        {"origin to the viewport centre", {0, 0, 0}, {0, 0, 800, 600}, {400, 300, 0}},
        {"top right corner", {1, 1, 0.5}, {0, 0, 800, 600}, {800, 600, 0.5}},
        {"bottom left corner", {-1, -1, -1}, {0, 0, 800, 600}, {0, 0, -1}},
        // Direct3D y = 100 is the viewport's top edge, OpenGL's viewport y + height.
        {"top edge of a raised viewport", {0, 1, 0}, {0, 100, 800, 600}, {400, 700, 0}},
        {"bottom edge of a raised viewport", {0, -1, 0}, {0, 100, 800, 600}, {400, 100, 0}},
        {"shifted viewport", {0.5, -0.5, 0}, {20, 30, 200, 100}, {170, 55, 0}},
    };
    for (const Case &c : cases) {
        // The outputs start at -1 so that an unwritten component fails the comparison.
        GLdouble win[3] = {-1, -1, -1};
        EXPECT_EQ(GL_TRUE, m_project(c.point[0], c.point[1], c.point[2], kIdentity, kIdentity, c.viewport,
                                     &win[0], &win[1], &win[2])) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.expected[i], win[i], 1e-3) << c.name << " component " << i;

        GLdouble obj[3] = {};
        // Each projected point must unproject back to the object point it came from.
        EXPECT_EQ(GL_TRUE, m_unProject(win[0], win[1], win[2], kIdentity, kIdentity, c.viewport,
                                       &obj[0], &obj[1], &obj[2])) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.point[i], obj[i], 1e-4) << c.name << " back, component " << i;
    }
}

TEST_F(KavroGLU32Test, AgreesWithPlatformGluOnAPerspectiveScene)
{
    GLdouble model[16], projection[16];
    TurnedModelView(model);
    Perspective(projection);
    const GLint viewport[4] = {10, 40, 640, 480};
    const GLdouble points[][3] = {{0, 0, 0}, {1, 2, 3}, {-2, 0.5, -4}, {3, -1, 1}, {0.25, 0.75, -8}};
    for (const auto &p : points) {
        GLdouble ours[3], platform[3];
        // Both libraries get the same matrices and the same raised viewport.
        ASSERT_EQ(GL_TRUE, m_project(p[0], p[1], p[2], model, projection, viewport, &ours[0], &ours[1], &ours[2]));
        ASSERT_EQ(GL_TRUE, gluProject(p[0], p[1], p[2], model, projection, viewport,
                                      &platform[0], &platform[1], &platform[2]));
        EXPECT_NEAR(platform[0], ours[0], 1e-2);
        EXPECT_NEAR(platform[1], ours[1], 1e-2);
        // Normalised depth -1..1 against the platform's 0..1.
        EXPECT_NEAR(platform[2] * 2 - 1, ours[2], 1e-4);

        GLdouble back[3];
        ASSERT_EQ(GL_TRUE, m_unProject(ours[0], ours[1], ours[2], model, projection, viewport,
                                       &back[0], &back[1], &back[2]));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], back[i], 2e-3) << "component " << i;
    }
}

TEST_F(KavroGLU32Test, UnsolvableRequestsAnswerFalseAndLeaveOutputs)
{
    // An all-zero projection makes clip w 0 for any point, and it is singular for unproject too.
    const GLdouble zero[16] = {};
    // The zero third row and column give a determinant of 0, so the combined matrix cannot be
    // inverted.
    GLdouble flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};   // z collapsed: singular
    const GLint viewport[4] = {0, 0, 100, 100};
    GLdouble x = 7, y = 8, z = 9;

    // A point at clip w = 0 has no window position.
    EXPECT_EQ(GL_FALSE, m_project(1, 1, 1, kIdentity, zero, viewport, &x, &y, &z));
    EXPECT_EQ(GL_FALSE, m_unProject(50, 50, 0, flat, kIdentity, viewport, &x, &y, &z));
    EXPECT_EQ(GL_FALSE, m_unProject(50, 50, 0, kIdentity, zero, viewport, &x, &y, &z));
    // After all three failures the outputs still hold 7, 8 and 9.
    EXPECT_EQ(7, x);
    EXPECT_EQ(8, y);
    EXPECT_EQ(9, z);

    // A null matrix, viewport or output pointer answers GL_FALSE before any other work is done.
    EXPECT_EQ(GL_FALSE, m_project(0, 0, 0, nullptr, kIdentity, viewport, &x, &y, &z));
    EXPECT_EQ(GL_FALSE, m_project(0, 0, 0, kIdentity, kIdentity, nullptr, &x, &y, &z));
    EXPECT_EQ(GL_FALSE, m_unProject(0, 0, 0, kIdentity, kIdentity, viewport, &x, nullptr, &z));
}

} // namespace
