// Binary resources (plain and zlib-compressed), their "data" attribute, and control sounds.
#include "GuiCore.h"

#include <Fluvia32.h>

#include <mmsystem.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each byte as two lower-case hexadecimal digits, pairs separated by one blank.
std::string BytesToHexText(const BYTE *bytes, uint32_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 3);
    for (uint32_t i = 0; i < count; ++i) {
        if (i)
            text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Byte i is characters 3i and 3i + 1 read as a base-16 number.
void HexTextToBytes(const char *text, BYTE *data, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        char pair[3] = {text[3 * i], text[3 * i + 1], 0};
        data[i] = static_cast<BYTE>(strtoul(pair, NULL, 16));
    }
}

IStdStream *CreateStream(const CLSID &kind, const void *source, DWORD mode)
{
    IStdStream *stream = NULL;
    if (FAILED(CreateStreamA(&IID_IStdStream, &kind, source, mode, reinterpret_cast<void **>(&stream))))
        return NULL;
    return stream;
}

} // namespace

ResourceCore::ResourceCore()
{
    m_dwFlags |= OGT_BINARYRESOURCE;
    m_sName.Assign("BinaryResource");
}

void ResourceCore::ChangeName(const char *name)
{
    ObjectCore::ChangeName(name);
    InvalidateFrameImages();
}

void ResourceCore::InvalidateFrameImages()
{
    if (m_pParent)
        ::InvalidateFrameImages(m_pParent, m_sName);
}

HRESULT ResourceCore::Load(IXMLDOMElement *element)
{
    ObjectCore::Load(element);
    std_string text;
    if (gui::ReadText(element, L"data", text)) {
        uint32_t length = text.GetLength();
        if (length == 0) {
            m_vData.Free();
        } else {
            uint32_t count = (length + 1) / 3;
            m_vData.SetSize(count);
            HexTextToBytes(text.c_str(), m_vData.GetData(), count);
        }
    }
    InvalidateFrameImages();
    return S_OK;
}

HRESULT ResourceCore::Save(IXMLDOMElement *element)
{
    HRESULT hr = ObjectCore::Save(element);
    if (FAILED(hr))
        return hr;
    return gui::WriteText(element, L"data", BytesToHexText(m_vData.GetData(), m_vData.GetCount()).c_str());
}

uint32_t ResourceCore::ReadData(BYTE *buffer, uint32_t size)
{
    uint32_t stored = m_vData.GetCount();
    if (!buffer || size == 0)
        return stored;
    uint32_t count = size < stored ? size : stored;
    if (count)
        memcpy(buffer, m_vData.GetData(), count);
    return count;
}

void ResourceCore::StoreData(const BYTE *bytes, uint32_t size)
{
    if (bytes) {
        m_vData.SetSize(size);
        if (size)
            memcpy(m_vData.GetData(), bytes, size);
    } else {
        m_vData.Free();
    }
    InvalidateFrameImages();
}

CompressedResourceCore::CompressedResourceCore()
{
    m_dwFlags |= OGT_COMPRESSEDBINARYRESOURCE;
    m_sName.Assign("CompressedBinaryResource");
}

uint32_t CompressedResourceCore::ReadData(BYTE *buffer, uint32_t size)
{
    if (m_vData.IsEmpty())
        return 0;
    uint32_t result = 0;
    IStdStream *memory = CreateStream(CLSID_StdMemoryStream, NULL, 0);
    if (!memory)
        return 0;
    memory->Write(m_vData.GetData(), static_cast<LONG>(m_vData.GetCount()), NULL);
    memory->SetPosition(0);
    if (IStdStream *inflate = CreateStream(CLSID_StdDecompressionStream, memory, 0)) {
        LONG total = 0;
        inflate->GetSize(&total);   // damaged data answers the size that decodes
        uint32_t available = total > 0 ? static_cast<uint32_t>(total) : 0;
        if (!buffer || size == 0) {
            result = available;
        } else {
            LONG done = 0;
            uint32_t wanted = size < available ? size : available;
            if (wanted)
                inflate->Read(buffer, static_cast<LONG>(wanted), &done);
            // Only bytes really decoded are reported.
            result = done > 0 ? static_cast<uint32_t>(done) : 0;
        }
        inflate->Release();
    }
    memory->Release();
    return result;
}

void CompressedResourceCore::StoreData(const BYTE *bytes, uint32_t size)
{
    m_vData.Free();
    if (bytes && size) {
        IStdStream *memory = CreateStream(CLSID_StdMemoryStream, NULL, 0);
        if (memory) {
            bool complete = false;
            if (IStdStream *deflate = CreateStream(CLSID_StdCompressionStream, memory, STDSTREAM_COMPRESSION_MAX)) {
                LONG done = 0;
                complete = SUCCEEDED(deflate->Write(bytes, static_cast<LONG>(size), &done)) &&
                           done == static_cast<LONG>(size);
                IStdCompressionStream *finishing = NULL;
                if (SUCCEEDED(deflate->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&finishing)))) {
                    complete = SUCCEEDED(finishing->Finish()) && complete;
                    finishing->Release();
                }
                deflate->Release();
            }
            LONG total = 0;
            memory->SetPosition(0);
            memory->GetSize(&total);
            if (complete && total > 0) {
                m_vData.SetSize(static_cast<uint32_t>(total));
                LONG done = 0;
                memory->Read(m_vData.GetData(), total, &done);
                if (done != total)
                    m_vData.Free();
            }
            memory->Release();
        }
    }
    InvalidateFrameImages();
}

bool PlayControlSound(IOpenGLControl *control, const char *resourceName)
{
    if (!resourceName || !*resourceName || !control)
        return false;
    IOpenGLControlsBase *resource = FindResourceByName(RootOf(control), resourceName);
    if (!resource || (resource->GetFlags() & OGT_COMPRESSEDBINARYRESOURCE))
        return false;
    ResourceCore *core = dynamic_cast<ResourceCore *>(resource);
    if (!core || core->m_vData.IsEmpty())
        return false;
    // PlaySound reads the bytes on a thread of its own for as long as the sound plays, and stopping
    // it waits for that thread, which waits for the sound driver: a driver that never answers keeps
    // it, and a stop, waiting for ever. So the sound plays from a copy of its own that outlives
    // the resource, and nothing stops it: the copy goes once a later sound has started (with
    // SND_NOSTOP, the earlier one has then ended). The last copy is left to the process's end,
    // since the playing thread may still read it while the program exits.
    static std::vector<BYTE> *s_pPlaying = nullptr;
    auto *copy = new std::vector<BYTE>(core->m_vData.GetData(), core->m_vData.GetData() + core->m_vData.GetCount());
    if (PlaySoundA(reinterpret_cast<LPCSTR>(copy->data()), NULL, SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_NOSTOP)) {
        delete s_pPlaying;
        s_pPlaying = copy;
        return true;
    }
    delete copy;
    return false;
}
