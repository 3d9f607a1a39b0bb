// Across the DLL boundary: every export is there, reference counts and the factory's lists hold
// for objects made inside the library and released from outside.
#include <KavroEngine/KavroEngine.h>

#include "StreamApi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

// Loads the built library and looks up each name listed after the EXPORTS line of the definition
// file.
TEST(KavroEngine32, ExportsEveryNameOfItsDefinitionFile)
{
    HMODULE library = LoadLibraryA("KavroEngine32.dll");
    ASSERT_NE(library, nullptr);
    std::ifstream def(KAVRO_DEF_FILE);
    ASSERT_TRUE(def.good());
    std::string line;
    int names = 0;
    bool inExports = false;
    while (std::getline(def, line)) {
        // Drops everything from ';' onward, then trims blanks and carriage returns. Lines that end
        // up empty are skipped.
        line = line.substr(0, line.find(';'));
        size_t begin = line.find_first_not_of(" \t\r");
        if (begin == std::string::npos)
            continue;
        std::string name = line.substr(begin, line.find_last_not_of(" \t\r") - begin + 1);
        // Lines before EXPORTS are section headers and settings, not names.
        if (name == "EXPORTS") {
            inExports = true;
            continue;
        }
        if (!inExports)
            continue;
        EXPECT_NE(GetProcAddress(library, name.c_str()), nullptr) << name;
        ++names;
    }
    EXPECT_GE(names, 48);   // the engine's own exports; later families add theirs
    FreeLibrary(library);
}

TEST(KavroEngine32, ReferenceCountsAcrossTheBoundary)
{
    IKavroEngineFactory *factory = nullptr;
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory), S_OK);
    IVertexBuffer *buffer = nullptr;
    ASSERT_EQ(factory->CreateVertexBuffer(&IID_IVertexBuffer, 3, &buffer), S_OK);
    // AddRef returns 0 rather than the count. After it the buffer holds two references, which the
    // report below shows.
    EXPECT_EQ(buffer->AddRef(), 0u);
    VERTEX3DC v(1, 2, 3, 0x80FF0001);
    EXPECT_EQ(buffer->AddVertex(&v, 1), S_OK);

    IStrings *report = nullptr;
    // A narrow collection, so the report text can be read back as chars.
    ASSERT_EQ(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&report)), S_OK);
    factory->ReportUnreleasedObjects(report);
    UINT count = 0;
    report->GetCount(&count);
    ASSERT_EQ(count, 1u);
    char text[256];
    report->Get(0, text, sizeof(text), FALSE);
    // The factory writes one line for the vertex buffer that still holds two references after one
    // vertex was added.
    EXPECT_NE(std::string(text).find("with length 1 was not released. m_iRefCnt == 2."), std::string::npos) << text;

    // The first Release takes the count from 2 to 1.
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);   // the last reference: destroyed inside the library
    report->Clear();
    // After the buffer is destroyed, a fresh report over the cleared collection has no entries.
    factory->ReportUnreleasedObjects(report);
    report->GetCount(&count);
    EXPECT_EQ(count, 0u);
    report->Release();

    IUnknown *unknown = nullptr;
    // The factory hands back its own pointer for IID_IUnknown, with an added reference.
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
    EXPECT_EQ(unknown, factory);
    unknown->Release();
    factory->Release();
}

TEST(KavroEngine32, TypeTestsThroughTheExports)
{
    EXPECT_FALSE(IsPrimitive(TC_MODEL));
    EXPECT_TRUE(IsRenderObject(TC_MODEL));
    EXPECT_TRUE(IsRenderObject(TC_LIQUID));
    EXPECT_TRUE(IsProperty(TC_TEXCOORD));
    EXPECT_FALSE(IsProperty(TC_TEXTURE_RGB24));
    EXPECT_TRUE(IsSameCategory(TC_TRIANGLE, TC_GRASS));
    // The test expects a scene and itself not to count as the same category, unlike the link
    // controller pair below.
    EXPECT_FALSE(IsSameCategory(TC_SCENE, TC_SCENE));
    EXPECT_TRUE(IsSameCategory(TC_LINKCONTROLLER, TC_LINKCONTROLLER));
    EXPECT_TRUE(PropertyTypesAreCompatible(TC_VERTEX3D, TC_VERTEX3D));
    EXPECT_FALSE(PropertyTypesAreCompatible(TC_MODEL, TC_MODEL));
    EXPECT_TRUE(IsCylindricSolid(TC_CYLINDRICSOLID_FREE));
    EXPECT_TRUE(IsTexture(TC_TEXTURE_RGBA32));
    EXPECT_TRUE(IsAdvancedObject(TC_GLARE));
    EXPECT_TRUE(IsWideAreaObject(TC_GRASS));
    EXPECT_TRUE(IsShader(TC_FRAGMENTSHADER));

    IKavroEngineFactory *factory = nullptr;
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory), S_OK);
    // The dummy value 1 shows whether the export writes the output on failure. It must stay
    // untouched.
    IKavroEngineObject *object = reinterpret_cast<IKavroEngineObject *>(1);
    // A vertex shader type code is refused by this export.
    EXPECT_EQ(CreateKavroEngineObject(factory, TC_VERTEXSHADER, &object), E_INVALIDARG);
    EXPECT_EQ(object, reinterpret_cast<IKavroEngineObject *>(1));
    factory->Release();
}
