/*
 * Keeps one sound as the bytes of a WAVE image, together with five animatable properties, two
 * flags, a release callback and a sorted private-data map. The data accessors all go through
 * DataHolder, which follows non-negative SOURCE values across models with Find, so a buffer that
 * names another answers with that buffer's samples and duration. Changing SOURCE through its
 * property setters runs SourceChanged, which drops the own samples, fires the release callback and
 * recomputes the duration; SetData fires the callback as well. The object stream writes properties
 * and samples as numbered sections, ReadSection restores them by id, and FinishRead then
 * recomputes the cached duration.
 */
#include "SoundBuffer.h"

#include "ClassRegistry.h"
#include "Factory.h"
#include "Model.h"

#include <cstring>

using namespace kavro;

KAVRO_REGISTER_CLASS(CKavroEngineSoundBuffer, TC_SOUNDBUFFER, SoundBuffer, &IID_IKavroEngineSoundBuffer, NULL, true,
                     true);

namespace {

// Section ids written with each section and matched by ReadSection's switch, so renumbering one
// makes stored streams land in a different member.
enum : int64_t {
    SN_SOUNDBUFFER_DATA = 0,
    SN_SOUNDBUFFER_PLAY = 1,
    SN_SOUNDBUFFER_LOOP = 2,
    SN_SOUNDBUFFER_GAIN = 3,
    SN_SOUNDBUFFER_PITCH = 4,
    SN_SOUNDBUFFER_CLAMP_TIME = 5,
    SN_SOUNDBUFFER_SOURCE = 6,
    SN_SOUNDBUFFER_PLAY_EXCLUSIVELY = 7,
};

// The fields of the canonical 44-byte WAVE header the buffer reads.
constexpr uint32_t kWaveHeaderSize = 44;
// Standard WAVE header positions: the fmt chunk's byte rate sits at byte 28 and the data chunk's
// length at byte 40.
constexpr uint32_t kByteRateOffset = 28;
constexpr uint32_t kDataLengthOffset = 40;

// How many SOURCE references the data accessors follow before they give up on a chain.
constexpr int kMaxSourceChain = 64;

// Hands out the address of the member property itself, and no reference is taken here, so the
// pointer is only usable while the buffer lives.
template <class P, class I>
HRESULT HandOut(P &property, I **out)
{
    if (!out)
        return E_POINTER;
    *out = &property;
    return S_OK;
}

} // namespace

// ---- SOURCE ----------------------------------------------------------------------------------------

STDMETHODIMP CINTPropertySoundBufferSource::SetLink(int index)
{
    // The base setter runs first so that SourceChanged, through DataHolder, already sees the new
    // value when it recomputes the duration; the base result is returned unchanged.
    HRESULT hr = CINTProperty::SetLink(index);
    // An owner that is not a sound buffer yields nullptr from Of, and then only the value changes.
    if (CKavroEngineSoundBuffer *owner = CKavroEngineSoundBuffer::Of(GetOwner()))
        owner->SourceChanged();
    return hr;
}

STDMETHODIMP CINTPropertySoundBufferSource::SetValue(int value)
{
    HRESULT hr = CINTProperty::SetValue(value);
    if (CKavroEngineSoundBuffer *owner = CKavroEngineSoundBuffer::Of(GetOwner()))
        owner->SourceChanged();
    return hr;
}

// ---- Construction ----------------------------------------------------------------------------------

CKavroEngineSoundBuffer::CKavroEngineSoundBuffer()
{
    SetNameText(L"SoundBuffer");
    RegisterProperties();
    // A SOURCE of -1 makes DataHolder answer with this buffer; a PLAY of -1.0 neither stops (it is
    // above -32768) nor starts (a start needs PLAY >= 0), so a new buffer stays silent.
    m_Source.AssignValue(-1);
    m_Play.AssignValue(-1.0);
    m_Loop.AssignValue(FALSE);
    m_Gain.AssignValue(1.0);
    m_Pitch.AssignValue(1.0);
}

CKavroEngineSoundBuffer::~CKavroEngineSoundBuffer()
{
    // The audio server reads its record from the private data, so that goes last.
    if (m_pReleaseCallback)
        m_pReleaseCallback(this);
    m_PrivateValues.Free();
    m_PrivateKeys.Free();
    m_Data.Free();
}

CKavroEngineSoundBuffer *CKavroEngineSoundBuffer::Of(ObjectCore *object)
{
    // The type code is checked before the dynamic_cast; a null or foreign object gives nullptr.
    return object && object->GetTypeCodeValue() == TC_SOUNDBUFFER ? dynamic_cast<CKavroEngineSoundBuffer *>(object)
                                                                   : nullptr;
}

CKavroEngineSoundBuffer *CKavroEngineSoundBuffer::Find(ObjectCore *model, int32_t packedIndex)
{
    if (!model || packedIndex < 0)
        return nullptr;
    ObjectCore *holder = model;
    // The high 16 bits count model parents to climb and the low 16 bits index the SoundBuffers
    // list; for example 0x00020005 climbs two parents, each of which must be a model, and then
    // takes item 5, while 0x0005 takes item 5 of model itself.
    for (int32_t up = packedIndex >> 16; up > 0; --up) {
        holder = holder->GetParentCore();
        if (!holder || holder->GetTypeCodeValue() != TC_MODEL)
            return nullptr;
    }
    return Of(holder->GetModelListItem(ModelList::SoundBuffers, static_cast<uint32_t>(packedIndex & 0xFFFF)));
}

// ---- Properties ------------------------------------------------------------------------------------

STDMETHODIMP CKavroEngineSoundBuffer::GetSource(IINTProperty **out) { return HandOut(m_Source, out); }
STDMETHODIMP CKavroEngineSoundBuffer::GetPlay(IDOUBLEProperty **out) { return HandOut(m_Play, out); }
STDMETHODIMP CKavroEngineSoundBuffer::GetLoop(IBOOLProperty **out) { return HandOut(m_Loop, out); }
STDMETHODIMP CKavroEngineSoundBuffer::GetGain(IDOUBLEProperty **out) { return HandOut(m_Gain, out); }
STDMETHODIMP CKavroEngineSoundBuffer::GetPitch(IDOUBLEProperty **out) { return HandOut(m_Pitch, out); }

void CKavroEngineSoundBuffer::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_Source);
    RegisterProperty(m_Play);
    RegisterProperty(m_Loop);
    RegisterProperty(m_Gain);
    RegisterProperty(m_Pitch);
    UpdateLinkedFlag();
}

// Snapshots the effective values into the cached fields that UpdatePlayback reads; StartTarget
// writes the cached PLAY directly around its nested call.
void CKavroEngineSoundBuffer::UpdateDrawData()
{
    Base::UpdateDrawData();
    m_iCachedSource = m_Source.GetEffectiveValue();
    m_dCachedPlay = m_Play.GetFloatSafeValue();
    m_iCachedLoop = m_Loop.GetEffectiveValue();
    m_dCachedGain = m_Gain.GetFloatSafeValue();
    m_dCachedPitch = m_Pitch.GetFloatSafeValue();
}

// ---- Flags -----------------------------------------------------------------------------------------

STDMETHODIMP CKavroEngineSoundBuffer::GetClampTime(int *out)
{
    if (!out)
        return E_POINTER;
    *out = m_iClampTime;
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundBuffer::SetClampTime(int value)
{
    // Any value is stored; playback only tests it against zero.
    m_iClampTime = value;
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundBuffer::GetPlayExclusively(int *out)
{
    if (!out)
        return E_POINTER;
    *out = m_iPlayExclusively;
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundBuffer::SetPlayExclusively(int value)
{
    m_iPlayExclusively = value;
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundBuffer::SetReleaseCallback(SOUNDBUFFERRELEASECALLBACK callback)
{
    m_pReleaseCallback = callback;
    return S_OK;
}

// ---- Data ------------------------------------------------------------------------------------------

CKavroEngineSoundBuffer *CKavroEngineSoundBuffer::DataHolder()
{
    // Trace: A with SOURCE -1 returns A; A with SOURCE 3 moves to B = Find(A's parent, 3), and B
    // with SOURCE -1 returns B. A link at any step ends in nullptr, and a cycle A to B to A runs
    // the 65 steps out and also ends in nullptr.
    CKavroEngineSoundBuffer *buffer = this;
    for (int step = 0; step <= kMaxSourceChain; ++step) {
        if (buffer->m_Source.Link() >= 0)
            return nullptr;
        ObjectCore *parent = buffer->GetParentCore();
        if (buffer->m_Source.OwnValue() < 0 || !parent)
            return buffer;
        buffer = Find(parent, buffer->m_Source.OwnValue());
        if (!buffer)
            return nullptr;
    }
    return nullptr;     // a chain this long comes back on itself
}

STDMETHODIMP CKavroEngineSoundBuffer::GetData(void *buffer, UINT size)
{
    if (!buffer)
        return E_POINTER;
    if (size == 0)
        return E_INVALIDARG;
    CKavroEngineSoundBuffer *holder = DataHolder();
    // No holder and an empty holder both give E_ABORT, and the caller's buffer is left untouched.
    if (!holder || holder->m_Data.GetCount() == 0)
        return E_ABORT;
    // Copies min(size, count) bytes: with size 100 and 60 stored bytes, 60 are copied, the rest of
    // the caller's buffer is left as it was, and S_OK does not report how many were copied.
    memcpy(buffer, holder->m_Data.GetData(), size < holder->m_Data.GetCount() ? size : holder->m_Data.GetCount());
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundBuffer::SetData(const void *data, UINT size)
{
    // The duration is computed only after the bytes are copied, because GetDuration parses the
    // header it reads through DataHolder.
    if (data && size) {
        m_Data.SetSize(size);
        memcpy(m_Data.GetData(), data, size);
        double duration = 0.0;
        GetDuration(&duration);
        m_dDuration = duration;
    } else {
        m_Data.SetSize(0);
    }
    // Fired on every call, clearing included, so the audio server drops anything it loaded from
    // the old bytes.
    if (m_pReleaseCallback)
        m_pReleaseCallback(this);
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundBuffer::GetDataPointer(void **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    CKavroEngineSoundBuffer *holder = DataHolder();
    if (!holder || holder->m_Data.GetCount() == 0)
        return E_ABORT;
    *out = holder->m_Data.GetData();
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundBuffer::GetDataSize(int *out)
{
    if (!out)
        return E_POINTER;
    *out = 0;
    CKavroEngineSoundBuffer *holder = DataHolder();
    // Unlike GetData and GetDataPointer, an empty holder is S_OK with a size of 0; only a missing
    // holder aborts.
    if (!holder)
        return E_ABORT;
    *out = static_cast<int>(holder->m_Data.GetCount());
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundBuffer::GetDuration(double *out)
{
    if (!out)
        return E_POINTER;
    *out = 0.0;
    CKavroEngineSoundBuffer *holder = DataHolder();
    if (!holder)
        return E_ABORT;
    // Needs more than the 44 header bytes; otherwise the holder's cached duration is returned.
    // Example: byte rate 176400 and data length 352800 give 2.0 seconds. The result is cached in
    // the holder, not necessarily in this buffer.
    if (holder->m_Data.GetCount() > kWaveHeaderSize) {
        uint32_t byteRate;
        int32_t dataLength;
        // memcpy reads the fields without assuming the bytes are aligned.
        memcpy(&byteRate, holder->m_Data.GetData() + kByteRateOffset, 4);
        memcpy(&dataLength, holder->m_Data.GetData() + kDataLengthOffset, 4);
        // A header without a byte rate or with a negative length has no playing time.
        holder->m_dDuration =
            byteRate && dataLength > 0 ? static_cast<double>(dataLength) / static_cast<double>(byteRate) : 0.0;
    }
    *out = holder->m_dDuration;
    return S_OK;
}

// The buffer now plays another sound: its own samples go, the audio server forgets what it
// loaded for it, and the duration is that of the new source.
void CKavroEngineSoundBuffer::SourceChanged()
{
    // Zeroing the duration before the refresh matters: when SOURCE returns to -1 this buffer is
    // its own holder with no bytes, and GetDuration then returns the cached value, which would
    // otherwise still be the old one.
    m_Data.Free();
    m_dDuration = 0.0;
    if (m_pReleaseCallback)
        m_pReleaseCallback(this);
    RefreshDuration();
}

void CKavroEngineSoundBuffer::RefreshDuration()
{
    double duration = 0.0;
    GetDuration(&duration);
    m_dDuration = duration;
}

STDMETHODIMP CKavroEngineSoundBuffer::FreeDataAfterUpload(int)
{
    CKavroEngineFactory *factory = GetFactoryObject();
    // The argument is ignored. Samples are freed only when the factory's release setting is on and
    // there are bytes. The duration is refreshed first because GetDuration can only return the
    // cached value once the bytes are gone.
    if (!factory || factory->StoredSetting(SETTING_RELEASECLIENTDATA) == 0 || m_Data.GetCount() == 0)
        return S_OK;
    RefreshDuration();
    m_Data.Free();
    return S_OK;
}

// ---- Private data ----------------------------------------------------------------------------------

namespace {

// Bisects keys[0..n-1] (ascending) for key: the final lo and hi of the search.
void Bisect(const std_vector<DWORD, 2> &keys, DWORD key, uint32_t &lo, uint32_t &hi)
{
    // The caller must ensure the keys are not empty. The search ends with keys[lo] <= key <=
    // keys[hi]. For keys {2,5,9}, key 5 ends with lo=1 and key 9 with hi=2, so both ends need
    // checking.
    lo = 0;
    hi = keys.GetCount() - 1;
    while (lo + 1 < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (key < keys[mid])
            hi = mid;
        else
            lo = mid;
    }
}

} // namespace

bool CKavroEngineSoundBuffer::FindPrivateData(DWORD key, DWORD &value) const
{
    const uint32_t n = m_PrivateKeys.GetCount();
    // The range test also keeps Bisect from running on an empty array and skips the search for
    // keys outside the stored span.
    if (n == 0 || key < m_PrivateKeys[0] || key > m_PrivateKeys[n - 1])
        return false;
    uint32_t lo, hi;
    Bisect(m_PrivateKeys, key, lo, hi);
    if (m_PrivateKeys[lo] == key) {
        value = m_PrivateValues[lo];
        return true;
    }
    if (m_PrivateKeys[hi] == key) {
        value = m_PrivateValues[hi];
        return true;
    }
    return false;
}

void CKavroEngineSoundBuffer::StorePrivateData(DWORD key, DWORD value)
{
    const uint32_t n = m_PrivateKeys.GetCount();
    uint32_t position;
    // Keys stay strictly ascending, and values are inserted at the same position so the two arrays
    // stay parallel. A duplicate key overwrites its value. Example: keys {2,5,9} and key 7 give
    // lo=1, hi=2, so 7 is inserted at position 2.
    if (n == 0 || key < m_PrivateKeys[0]) {
        position = 0;
    } else if (key > m_PrivateKeys[n - 1]) {
        position = n;
    } else {
        uint32_t lo, hi;
        Bisect(m_PrivateKeys, key, lo, hi);
        if (m_PrivateKeys[lo] == key || m_PrivateKeys[hi] == key) {
            m_PrivateValues[m_PrivateKeys[lo] == key ? lo : hi] = value;
            return;
        }
        position = hi;
    }
    m_PrivateKeys.Insert(position, key);
    m_PrivateValues.Insert(position, value);
}

// ---- Object stream ---------------------------------------------------------------------------------

void CKavroEngineSoundBuffer::DescribeSections(SectionList &sections)
{
    Base::DescribeSections(sections);
    sections.Add(SN_SOUNDBUFFER_DATA, "SN_SOUNDBUFFER_DATA");
    sections.Add(SN_SOUNDBUFFER_PLAY, "SN_SOUNDBUFFER_PLAY");
    sections.Add(SN_SOUNDBUFFER_LOOP, "SN_SOUNDBUFFER_LOOP");
    sections.Add(SN_SOUNDBUFFER_GAIN, "SN_SOUNDBUFFER_GAIN");
    sections.Add(SN_SOUNDBUFFER_PITCH, "SN_SOUNDBUFFER_PITCH");
    sections.Add(SN_SOUNDBUFFER_CLAMP_TIME, "SN_SOUNDBUFFER_CLAMP_TIME");
    sections.Add(SN_SOUNDBUFFER_SOURCE, "SN_SOUNDBUFFER_SOURCE");
    sections.Add(SN_SOUNDBUFFER_PLAY_EXCLUSIVELY, "SN_SOUNDBUFFER_PLAY_EXCLUSIVELY");
}

void CKavroEngineSoundBuffer::ReadSection(int64_t id, PayloadReader &payload)
{
    switch (id) {
    case SN_SOUNDBUFFER_DATA: {
        // The 64-bit count is narrowed to 32 bits. If it exceeds what the section holds, a warning
        // is issued and only the remainder is read: a count of 1000 with 200 bytes left reads 200.
        uint32_t count = static_cast<uint32_t>(payload.GetInt64());
        // A damaged count cannot ask for more than the section carries.
        const int64_t remaining = payload.Remaining();
        if (remaining < 0 || static_cast<int64_t>(count) > remaining) {
            payload.WarnBeyondEnd();
            count = remaining > 0 ? static_cast<uint32_t>(remaining) : 0;
        }
        m_Data.SetSize(count);
        if (count)
            payload.GetBytes(m_Data.GetData(), count);
        break;
    }
    case SN_SOUNDBUFFER_PLAY: m_Play.Read(payload); break;
    case SN_SOUNDBUFFER_LOOP: m_Loop.Read(payload); break;
    case SN_SOUNDBUFFER_GAIN: m_Gain.Read(payload); break;
    case SN_SOUNDBUFFER_PITCH: m_Pitch.Read(payload); break;
    case SN_SOUNDBUFFER_CLAMP_TIME: m_iClampTime = payload.GetInt32(); break;
    case SN_SOUNDBUFFER_SOURCE: m_Source.Read(payload); break;     // without the setter: samples stay
    case SN_SOUNDBUFFER_PLAY_EXCLUSIVELY: m_iPlayExclusively = payload.GetInt32(); break;
    default: Base::ReadSection(id, payload); break;
    }
}

void CKavroEngineSoundBuffer::WriteSections(SectionWriter &writer)
{
    Base::WriteSections(writer);
    writer.Section(SN_SOUNDBUFFER_PLAY, [&](PayloadWriter &w) { m_Play.Write(w); });
    writer.Section(SN_SOUNDBUFFER_LOOP, [&](PayloadWriter &w) { m_Loop.Write(w); });
    writer.Section(SN_SOUNDBUFFER_GAIN, [&](PayloadWriter &w) { m_Gain.Write(w); });
    writer.Section(SN_SOUNDBUFFER_PITCH, [&](PayloadWriter &w) { m_Pitch.Write(w); });
    // A buffer that plays another buffer's sound stores no samples of its own.
    if (m_Source.OwnValue() >= 0 || m_Source.Link() >= 0)
        m_Data.Free();
    // The section is written even when there are no samples, with a count of 0, so reading it back
    // leaves the buffer empty.
    writer.Section(SN_SOUNDBUFFER_DATA, [&](PayloadWriter &w) {
        w.PutInt64(static_cast<int64_t>(m_Data.GetCount()));
        if (m_Data.GetCount())
            w.PutBytes(m_Data.GetData(), m_Data.GetCount());
    });
    writer.Section(SN_SOUNDBUFFER_CLAMP_TIME, [&](PayloadWriter &w) { w.PutInt32(m_iClampTime); });
    writer.Section(SN_SOUNDBUFFER_SOURCE, [&](PayloadWriter &w) { m_Source.Write(w); });
    writer.Section(SN_SOUNDBUFFER_PLAY_EXCLUSIVELY, [&](PayloadWriter &w) { w.PutInt32(m_iPlayExclusively); });
}

void CKavroEngineSoundBuffer::FinishRead()
{
    // Runs once all sections are in, because DATA and SOURCE arrive separately and the SOURCE
    // section bypasses the setter that would otherwise refresh the duration.
    RefreshDuration();
}

void CKavroEngineSoundBuffer::CompactArrays()
{
    Base::CompactArrays();
    m_Data.Compact();
    m_PrivateKeys.Compact();
    m_PrivateValues.Compact();
}

uint32_t CKavroEngineSoundBuffer::GetArraysMemorySize()
{
    // The sample capacity counts bytes; the two DWORD arrays are scaled by sizeof(DWORD).
    return Base::GetArraysMemorySize() + m_Data.GetCapacity() +
           (m_PrivateKeys.GetCapacity() + m_PrivateValues.GetCapacity()) * static_cast<uint32_t>(sizeof(DWORD));
}
