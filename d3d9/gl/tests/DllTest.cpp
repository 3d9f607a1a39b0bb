// The library as a caller finds it: loaded by its own name, every export reached by name.
#include "GLExports.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace {

// Reads the export list from the module-definition file named by KAVRO_GL32_DEF_FILE. Blank lines
// and lines whose first non-blank character is ';' are skipped. Only the first word of each line
// counts, and only words after the EXPORTS line are collected; the EXPORTS word itself is not. A
// file that cannot be opened yields an empty set.
std::set<std::string> DefNames()
{
    std::set<std::string> names;
    std::ifstream def(KAVRO_GL32_DEF_FILE);
    std::string line;
    bool exports = false;
    while (std::getline(def, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == ';')
            continue;
        // The word ends at the first space, tab or carriage return. With none, npos minus start
        // runs past the end and substr clamps it. For example, "  glBegin @7" gives "glBegin".
        std::string word = line.substr(start, line.find_first_of(" \t\r", start) - start);
        if (word == "EXPORTS")
            exports = true;
        else if (exports)
            names.insert(word);
    }
    return names;
}

// Walks the PE headers of the loaded image: e_lfanew leads to the NT headers, those to the export
// directory, and that to the array of name RVAs. Every RVA is added to the module base. The code
// expects the module to have an export directory.
std::set<std::string> ExportedNames(HMODULE module)
{
    std::set<std::string> names;
    const BYTE *base = reinterpret_cast<const BYTE *>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    auto nameRvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char *>(base + nameRvas[i]));
    return names;
}

class KavroGL32Dll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Loaded by file name alone, so the loader's search order decides which copy the tests
        // exercise.
        m_module = LoadLibraryA("KavroGL32.dll");
        ASSERT_TRUE(m_module) << "KavroGL32.dll not found";
    }
    void TearDown() override
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    // The result of GetProcAddress passes through void * to become the function pointer type F. A
    // name the module does not export gives null.
    template <class F>
    F Get(const char *name)
    {
        return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m_module, name)));
    }
    HMODULE m_module = NULL;
    MessageCapture m_messages;
};

// Declares p_name with the type of the linked-in ::name and asserts it was found. A failing ASSERT
// returns from the test, so later calls never go through null.
#define GL_FN(name) auto p_##name = Get<decltype(&::name)>(#name); ASSERT_TRUE(p_##name) << #name

} // namespace

TEST_F(KavroGL32Dll, ExportsExactlyTheListedNames)
{
    std::set<std::string> listed = DefNames();
    // Set equality alone would miss a shrunken list, so the count of listed names is pinned as
    // well.
    EXPECT_EQ(114u, listed.size());
    EXPECT_EQ(listed, ExportedNames(m_module));
    for (const std::string &name : listed)
        EXPECT_TRUE(GetProcAddress(m_module, name.c_str())) << name;
}

TEST_F(KavroGL32Dll, ExtensionLoaderFindsTheLibrarysOwnEntryPoints)
{
    GL_FN(wglGetProcAddress);
    for (const char *name : {"glGenBuffersARB", "glBindBufferARB", "glGenQueriesARB", "glMultiDrawElementsEXT",
                             "wglChoosePixelFormatARB", "glBegin"})
        EXPECT_EQ(reinterpret_cast<PROC>(GetProcAddress(m_module, name)), p_wglGetProcAddress(name)) << name;
    // A name outside the library's entry points, an empty string and a null name all give null.
    EXPECT_EQ(nullptr, p_wglGetProcAddress("glGenFramebuffers"));
    EXPECT_EQ(nullptr, p_wglGetProcAddress(""));
    EXPECT_EQ(nullptr, p_wglGetProcAddress(NULL));
}

TEST_F(KavroGL32Dll, DrawsAndReadsBackThroughTheExports)
{
    GL_FN(wglCreateContext);
    GL_FN(wglMakeCurrent);
    GL_FN(wglDeleteContext);
    GL_FN(wglGetCurrentContext);
    GL_FN(wglSwapBuffers);
    GL_FN(glViewport);
    GL_FN(glClearColor);
    GL_FN(glClear);
    GL_FN(glColor3f);
    GL_FN(glBegin);
    GL_FN(glVertex2d);
    GL_FN(glEnd);
    GL_FN(glReadPixels);
    GL_FN(glDisable);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "KavroGL32DllTest";
    RegisterClassA(&wc);
    HWND window = CreateWindowA(wc.lpszClassName, "", WS_POPUP, 0, 0, 32, 32, NULL, NULL, wc.hInstance, NULL);
    ASSERT_TRUE(window);
    HDC dc = GetDC(window);
    HGLRC rc = p_wglCreateContext(dc);
    ASSERT_TRUE(rc) << m_messages.Text();
    ASSERT_TRUE(p_wglMakeCurrent(dc, rc));
    EXPECT_EQ(rc, p_wglGetCurrentContext());

    // The context handle is the Direct3D 9 device, as the shader runtime's layer expects.
    IUnknown *unknown = reinterpret_cast<IUnknown *>(rc);
    IUnknown *device = nullptr;
    // Bytes of the interface ID that the context handle must answer to.
    const GUID iidDevice9 = {0xd0223b96, 0xbf7a, 0x43fd, {0x92, 0xbd, 0xa4, 0x3b, 0x0d, 0x82, 0xb9, 0xeb}};
    EXPECT_EQ(S_OK, unknown->QueryInterface(iidDevice9, reinterpret_cast<void **>(&device)));
    if (device)
        device->Release();

    p_glViewport(0, 0, 32, 32);
    // With depth testing and lighting off, the pixel is the vertex colour itself.
    p_glDisable(gl::DEPTH_TEST);
    p_glDisable(gl::LIGHTING);
    p_glClearColor(0, 0, 1, 1);
    p_glClear(gl::COLOR_BUFFER_BIT);
    p_glColor3f(1, 1, 0);
    p_glBegin(gl::TRIANGLES);
    // This triangle covers the whole square from -1 to 1, so pixel (16, 16) lies inside it.
    p_glVertex2d(-1, -1);
    p_glVertex2d(3, -1);
    p_glVertex2d(-1, 3);
    p_glEnd();
    uint32_t pixel = 0;
    p_glReadPixels(16, 16, 1, 1, gl::RGBA, gl::UNSIGNED_BYTE, &pixel);
    // Yellow read as R, G, B, A bytes into a little-endian word: 0xFF, 0xFF, 0x00, 0xFF gives
    // 0xFF00FFFF.
    EXPECT_EQ(0xFF00FFFFu, pixel) << "yellow";
    EXPECT_TRUE(p_wglSwapBuffers(dc));

    // The context is made not current before it is deleted. The DC is released only after that.
    EXPECT_TRUE(p_wglMakeCurrent(NULL, NULL));
    EXPECT_TRUE(p_wglDeleteContext(rc));
    ReleaseDC(window, dc);
    DestroyWindow(window);
}
