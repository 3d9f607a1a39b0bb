// CKavroEngineSoundBuffer: one sound as the bytes of a RIFF WAVE image, with the animatable
// properties SOURCE, PLAY, LOOP, GAIN and PITCH, two scheduling flags, a release callback for the
// audio server and a private-data map on which other libraries hang their records.
//
// A buffer whose SOURCE names another buffer of its model (or of a model above) answers its data
// accessors with that buffer's data. The per-frame scheduling is in SoundBufferPlayback.cpp.
#pragma once

#include "EngineObject.h"

#include <KavroEngine/KavroSound.h>

inline constexpr IID IIDList_KavroEngineSoundBuffer[] = {IID_IKavroEngineSoundBuffer, IID_IDynamicObject,
                                                         IID_IKavroEngineObject, IID_IUnknownEntry};

class CKavroEngineSoundBuffer;

// The SOURCE property: any change of its value or link drops the owner's own samples.
class CINTPropertySoundBufferSource : public CINTProperty
{
public:
    STDMETHODIMP SetLink(int index) override;
    STDMETHODIMP SetValue(int value) override;
};

class CKavroEngineSoundBuffer : public TDynamicObject<IKavroEngineSoundBuffer, IIDList_KavroEngineSoundBuffer>
{
    using Base = TDynamicObject<IKavroEngineSoundBuffer, IIDList_KavroEngineSoundBuffer>;

public:
    CKavroEngineSoundBuffer();
    ~CKavroEngineSoundBuffer() override;

    // IKavroEngineSoundBuffer
    STDMETHODIMP GetSource(IINTProperty **out) override;
    STDMETHODIMP GetPlay(IDOUBLEProperty **out) override;
    STDMETHODIMP GetLoop(IBOOLProperty **out) override;
    STDMETHODIMP GetGain(IDOUBLEProperty **out) override;
    STDMETHODIMP GetPitch(IDOUBLEProperty **out) override;
    STDMETHODIMP GetData(void *buffer, UINT size) override;
    STDMETHODIMP SetData(const void *data, UINT size) override;
    STDMETHODIMP GetDataPointer(void **out) override;
    STDMETHODIMP GetDataSize(int *out) override;
    STDMETHODIMP GetClampTime(int *out) override;
    STDMETHODIMP SetClampTime(int value) override;
    STDMETHODIMP GetPlayExclusively(int *out) override;
    STDMETHODIMP SetPlayExclusively(int value) override;
    STDMETHODIMP FreeDataAfterUpload(int uploaded) override;
    STDMETHODIMP SetReleaseCallback(SOUNDBUFFERRELEASECALLBACK callback) override;
    STDMETHODIMP GetDuration(double *out) override;
    STDMETHODIMP UpdatePlayback(IKavroEngineSoundServer *server) override;

    // TDynamicObject
    void RegisterProperties() override;
    void UpdateDrawData() override;

    // ObjectCore
    void DescribeSections(kavro::SectionList &sections) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void WriteSections(kavro::SectionWriter &writer) override;
    void FinishRead() override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;

    // ---- Private data (sorted keys, parallel values) ---------------------------------------------
    bool FindPrivateData(DWORD key, DWORD &value) const;
    void StorePrivateData(DWORD key, DWORD value);
    uint32_t PrivateDataCount() const { return m_PrivateKeys.GetCount(); }
    DWORD PrivateKeyAt(uint32_t i) const { return m_PrivateKeys[i]; }

    // ---- For the SOURCE property and the scheduling ----------------------------------------------
    void SourceChanged();
    uint32_t SampleCount() const { return m_Data.GetCount(); }
    uint32_t SampleCapacity() const { return m_Data.GetCapacity(); }
    CINTPropertySoundBufferSource &Source() { return m_Source; }
    CDOUBLEProperty &Play() { return m_Play; }
    CBOOLProperty &Loop() { return m_Loop; }
    double CachedDuration() const { return m_dDuration; }
    double LastStartTime() const { return m_dLastStartTime; }
    int32_t LastSourceIndex() const { return m_iLastSourceIndex; }

    // The buffer a packed index names, from model (climbing index >> 16 model parents), or NULL.
    static CKavroEngineSoundBuffer *Find(kavro::ObjectCore *model, int32_t packedIndex);
    static CKavroEngineSoundBuffer *Of(kavro::ObjectCore *object);

private:
    // The buffer whose own samples the data accessors use: this one, the one SOURCE names
    // (followed as far as it leads), or NULL (E_ABORT) for a linked SOURCE, a name that leads
    // nowhere or a chain that comes back on itself.
    CKavroEngineSoundBuffer *DataHolder();
    // The wrapped model time of this buffer's parent (0.0 without a parent).
    double WrappedTime(bool clamp) const;
    void RefreshDuration();
    // The request's position: the parent's first recorded model-view translation.
    void FillPosition(SOUNDPLAYREQUEST &request) const;
    HRESULT StartTarget(IKavroEngineSoundServer *server, CKavroEngineSoundBuffer *target);

    CINTPropertySoundBufferSource m_Source;
    CDOUBLEProperty m_Play;
    CBOOLProperty m_Loop;
    CDOUBLEProperty m_Gain;
    CDOUBLEProperty m_Pitch;
    std_vector<BYTE, 1> m_Data;
    int32_t m_iClampTime = 1;
    int32_t m_iPlayExclusively = 1;
    SOUNDBUFFERRELEASECALLBACK m_pReleaseCallback = nullptr;
    double m_dDuration = 0.0;
    double m_dLastStartTime = 0.0;
    int32_t m_iLastSourceIndex = -1;
    std_vector<DWORD, 2> m_PrivateKeys;
    std_vector<DWORD, 2> m_PrivateValues;
    int32_t m_iCachedSource = -1;
    double m_dCachedPlay = -1.0;
    int32_t m_iCachedLoop = 0;
    double m_dCachedGain = 1.0;
    double m_dCachedPitch = 1.0;
};
