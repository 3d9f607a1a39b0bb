/*
 * Tests binary resources, both plain and compressed. It covers their hex text in an XML data
 * attribute, compressed storage that reads back as the original bytes, and frames marked dirty
 * when a resource matching their image name changes. It also covers sounds played by
 * PlayControlSound, recorded by patching the program's PlaySoundA import, along with DOM document
 * creation and the wide and narrow string copies.
 */
#include "GuiTestSupport.h"

#include <ImportPatch.h>
#include <MessageCapture.h>

#include <mmsystem.h>

#include <functional>
#include <numeric>

namespace {

// The first call with no buffer reports the size. The second call copies, and the vector is cut to
// the count it actually returned.
std::vector<BYTE> DataOf(IOpenGLBinaryResource *resource)
{
    std::vector<BYTE> bytes(resource->GetData(nullptr, 0));
    if (!bytes.empty())
        bytes.resize(resource->GetData(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
}

TEST(GuiResources, DataAttributeIsHexText)
{
    IOpenGLBinaryResource *resource = Make<IOpenGLBinaryResource>(OGT_BINARYRESOURCE);
    const BYTE bytes[] = {0x00, 0x0F, 0xAB};
    resource->SetData(bytes, 3);
    Element written;
    ASSERT_EQ(S_OK, resource->SaveToXML(written.get()));
    // Bytes are written as two lower-case hex digits separated by spaces.
    EXPECT_EQ("00 0f ab", written.Get(L"data"));
    EXPECT_EQ("BinaryResource", written.Get(L"name"));

    struct
    {
        const wchar_t *text;
        std::vector<BYTE> expected;
    } cases[] = {{L"00 0f ab", {0x00, 0x0F, 0xAB}}, {L"ab", {0xAB}}, {L"ab c", {0xAB}}, {L"zz 10", {0x00, 0x10}}, {L"", {}}};
    for (auto &c : cases) {
        Element element;
        element.Set(L"data", c.text);
        resource->LoadFromXML(element.get());
        EXPECT_EQ(c.expected, DataOf(resource));
    }
    // Without the attribute the data stays.
    resource->SetData(bytes, 3);
    Element none;
    resource->LoadFromXML(none.get());
    EXPECT_EQ(3u, resource->GetData(nullptr, 0));
    // A buffer shorter than the data receives only what fits, and the return value is that shorter
    // count.
    BYTE two[2];
    EXPECT_EQ(2u, resource->GetData(two, 2));
    // A null pointer clears the data whatever length comes with it.
    resource->SetData(nullptr, 5);
    EXPECT_EQ(0u, resource->GetData(nullptr, 0));
    resource->Release();
}

TEST(GuiResources, CompressedDataRoundTrips)
{
    IOpenGLBinaryResource *resource = Make<IOpenGLBinaryResource>(OGT_COMPRESSEDBINARYRESOURCE);
    std::vector<BYTE> picture(100);
    std::iota(picture.begin(), picture.end(), 1);
    resource->SetData(picture.data(), 100);
    // Sizes and reads are in decoded bytes: 100 in total, and the first 10 on a short read.
    EXPECT_EQ(100u, resource->GetData(nullptr, 0));
    BYTE ten[10];
    EXPECT_EQ(10u, resource->GetData(ten, 10));
    EXPECT_EQ(0, memcmp(ten, picture.data(), 10));
    EXPECT_EQ(picture, DataOf(resource));
    // The stored bytes are the zlib stream.
    ResourceCore *core = dynamic_cast<ResourceCore *>(resource);
    ASSERT_GE(core->m_vData.GetCount(), 2u);
    EXPECT_EQ(0x78, core->m_vData[0]);

    // Damaged stored data: no crash, and never more bytes than decoded.
    Element damaged;
    // The data has a plausible header followed by bytes that do not decode.
    damaged.Set(L"data", L"78 da 01 02 03");
    resource->LoadFromXML(damaged.get());
    std::vector<BYTE> out(64, 0xEE);
    EXPECT_LE(resource->GetData(out.data(), 64), 64u);

    // A null pointer or a zero length each leave the resource empty.
    resource->SetData(nullptr, 0);
    EXPECT_EQ(0u, resource->GetData(nullptr, 0));
    resource->SetData(picture.data(), 0);
    EXPECT_EQ(0u, resource->GetData(nullptr, 0));
    resource->Release();
}

TEST(GuiResources, ChangesMarkTheFramesShowingThem)
{
    IOpenGLControl *root = Make(OGT_FRAME);
    IOpenGLFrame *shows = As<IOpenGLFrame>(Add(root, OGT_PANEL, "Shows", 0, 0, 1, 1));
    IOpenGLFrame *other = As<IOpenGLFrame>(Add(root, OGT_BUTTON, "Other", 0, 0, 1, 1));
    shows->SetImageResource("Picture");
    other->SetImageResource("Else");
    // Only the frame whose image name equals the resource's current name is marked. The other
    // frame, which names "Else", must stay clear in every case.
    FrameCore *showsCore = dynamic_cast<FrameCore *>(shows), *otherCore = dynamic_cast<FrameCore *>(other);
    IOpenGLBinaryResource *resource = As<IOpenGLBinaryResource>(root->CreateResource(OGT_BINARYRESOURCE));
    // Both flags are reset before each change so that each case is judged on its own.
    auto clear = [&] { showsCore->m_iImageDirty = otherCore->m_iImageDirty = 0; };
    const BYTE byte = 1;
    struct
    {
        const char *what;
        std::function<void()> change;
        int expected;
    } cases[] = {
        {"renamed to the picture", [&] { resource->SetName("Picture"); }, 1},
        {"data set", [&] { resource->SetData(&byte, 1); }, 1},
        {"loaded", [&] { Element e; resource->LoadFromXML(e.get()); }, 1},
        {"renamed away", [&] { resource->SetName("Nothing"); }, 0},
    };
    for (auto &c : cases) {
        clear();
        c.change();
        EXPECT_EQ(c.expected, showsCore->m_iImageDirty) << c.what;
        EXPECT_EQ(0, otherCore->m_iImageDirty) << c.what;
    }
    root->Release();
}

// What the last control sound handed to PlaySoundA: the sound (its bytes, with SND_MEMORY) and
// the flags. The call goes on to the real PlaySoundA, which plays it.
decltype(&PlaySoundA) g_RealPlaySound = nullptr;
LPCSTR g_PlayedSound = nullptr;
DWORD g_PlayedFlags = 0;

// Records the arguments, then forwards them to the saved original.
BOOL WINAPI RecordingPlaySound(LPCSTR sound, HMODULE module, DWORD flags)
{
    g_PlayedSound = sound;
    g_PlayedFlags = flags;
    return g_RealPlaySound(sound, module, flags);
}

TEST(GuiResources, SoundsComeOnlyFromPlainResources)
{
    IOpenGLControl *root = Make(OGT_FRAME);
    IOpenGLControl *panel = Add(root, OGT_PANEL, "P", 0, 0, 1, 1);
    // The panel's compressed "Beep" is created before its plain "Beep". The sound search from the
    // button meets the compressed one first and gives up instead of moving on. "Click" is reached
    // only on the root.
    IOpenGLBinaryResource *compressed = As<IOpenGLBinaryResource>(panel->CreateResource(OGT_COMPRESSEDBINARYRESOURCE));
    IOpenGLBinaryResource *plain = As<IOpenGLBinaryResource>(root->CreateResource(OGT_BINARYRESOURCE));
    IOpenGLBinaryResource *later = As<IOpenGLBinaryResource>(panel->CreateResource(OGT_BINARYRESOURCE));
    // A tiny WAV: 8-bit mono, 8 samples.
    const BYTE wav[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                        0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0,
                        128, 128, 128, 128, 128, 128, 128, 128};
    compressed->SetName("Beep");
    compressed->SetData(wav, sizeof(wav));
    later->SetName("Beep");
    later->SetData(wav, sizeof(wav));
    plain->SetName("Click");
    plain->SetData(wav, sizeof(wav));

    // PatchImport returns the previous entry, which serves both to forward calls and to undo the
    // patch. The patch is undone before the asserts that could end the test early.
    g_RealPlaySound = reinterpret_cast<decltype(&PlaySoundA)>(PatchImport(
        GetModuleHandleA(nullptr), "winmm.dll", "PlaySoundA", reinterpret_cast<void *>(RecordingPlaySound)));
    ASSERT_NE(nullptr, g_RealPlaySound) << "the program does not import PlaySoundA";
    g_PlayedSound = nullptr;
    IOpenGLControl *button = Add(panel, OGT_BUTTON, "B", 0, 0, 1, 1);
    EXPECT_FALSE(PlayControlSound(button, "Beep"));      // the compressed one is found first: nothing plays
    EXPECT_FALSE(PlayControlSound(button, ""));
    EXPECT_FALSE(PlayControlSound(button, "Missing"));
    EXPECT_EQ(nullptr, g_PlayedSound);
    EXPECT_TRUE(PlayControlSound(button, "Click"));
    PatchImport(GetModuleHandleA(nullptr), "winmm.dll", "PlaySoundA", reinterpret_cast<void *>(g_RealPlaySound));
    ASSERT_NE(nullptr, g_PlayedSound);
    EXPECT_EQ(static_cast<DWORD>(SND_MEMORY | SND_ASYNC | SND_NOSTOP | SND_NODEFAULT), g_PlayedFlags);
    ASSERT_EQ(0, memcmp(wav, g_PlayedSound, sizeof(wav)));
    // The sound plays from bytes of its own: its resource may change and go while it plays. (A
    // change of the same size is made in the resource's own storage.)
    const size_t samples = sizeof(wav) - 8;
    auto playedSamples = [samples] { return std::vector<BYTE>(g_PlayedSound + samples, g_PlayedSound + samples + 8); };
    const std::vector<BYTE> expected(wav + samples, wav + sizeof(wav));
    BYTE changed[sizeof(wav)];
    memcpy(changed, wav, sizeof(wav));
    memset(changed + samples, 0, 8);
    // The change has the same size, so it is written into the resource's own storage. Played bytes
    // that are unchanged therefore show that the sound plays from a separate copy.
    plain->SetData(changed, sizeof(changed));
    ASSERT_EQ(expected, playedSamples()) << "the sound plays from its resource's storage";
    // The played bytes must remain readable and unchanged after the data is cleared and the whole
    // tree is released.
    plain->SetData(nullptr, 0);
    root->Release();
    EXPECT_EQ(expected, playedSamples());
}

TEST(GuiResources, DomDocumentAndConversions)
{
    IXMLDOMDocument *document = nullptr;
    ASSERT_EQ(S_OK, CreateDOMDocument(&document));
    ASSERT_NE(nullptr, document);
    document->Release();

    char narrow[4];
    const wchar_t wide[] = {L'a', 0x1234, 0xFF80, L'z', 0};
    // Each wide character keeps only its low byte, so 0x1234 becomes 0x34 and 0xFF80 becomes 0x80.
    // The 4-byte buffer holds three characters plus the terminator, which drops 'z'.
    CopyWideToNarrow(narrow, sizeof(narrow), wide);
    EXPECT_EQ('a', narrow[0]);
    EXPECT_EQ(0x34, narrow[1]);
    EXPECT_EQ('\x80', narrow[2]);
    EXPECT_EQ(0, narrow[3]);
    wchar_t back[8];
    // The narrow byte 0x80 widens to 0xFF80, the inverse of the low-byte copy above.
    CopyNarrowToWide(back, 8, "a\x80");
    EXPECT_EQ(0xFF80, back[1]);
    EXPECT_EQ(0, back[2]);
}

} // namespace
