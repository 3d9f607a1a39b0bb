// Test helpers for data read through the library's decompressing stream.
#pragma once

#include <Fluvia32.h>

#include <cstdint>
#include <vector>

// bytes compressed by the library's compressing stream.
inline std::vector<uint8_t> CompressedBytes(const std::vector<uint8_t> &bytes)
{
    IStdStream *memory = nullptr, *packer = nullptr;
    std::vector<uint8_t> out;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, NULL, 0, reinterpret_cast<void **>(&memory))))
        return out;
    if (SUCCEEDED(CreateStreamA(&IID_IStdStream, &CLSID_StdCompressionStream, memory, STDSTREAM_COMPRESSION_DEFAULT,
                                reinterpret_cast<void **>(&packer)))) {
        packer->Write(bytes.data(), static_cast<LONG>(bytes.size()), NULL);
        packer->Release();      // completes the zlib stream
    }
    LONG size = 0;
    memory->GetSize(&size);
    out.resize(static_cast<size_t>(size));
    memory->SetPosition(0);
    memory->Read(out.data(), size, NULL);
    memory->Release();
    return out;
}

// A decompressing stream over compressed (which may be damaged), or NULL when the library
// refuses it.
inline IStdStream *DecompressingStreamOf(const std::vector<uint8_t> &compressed)
{
    IStdStream *memory = nullptr, *reader = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, NULL, 0, reinterpret_cast<void **>(&memory))))
        return nullptr;
    memory->Write(compressed.data(), static_cast<LONG>(compressed.size()), NULL);
    memory->SetPosition(0);
    CreateStreamA(&IID_IStdStream, &CLSID_StdDecompressionStream, memory, 0, reinterpret_cast<void **>(&reader));
    memory->Release();
    return reader;
}
