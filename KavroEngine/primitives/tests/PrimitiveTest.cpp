/*
 * Shared fixture and byte helpers for the primitive tests. SetUp gives each test a fresh engine
 * factory and warning list. TearDown then requires that every render object was released and that
 * no message text appeared. Write and Read move an object through a memory stream. ParseSections
 * and Serialize split those bytes into sections, each a 16-byte header and a payload, and join
 * them back, so a test can replace one section and read the result.
 */
#include "PrimitiveTest.h"

#include <cstring>

void PrimitiveTest::SetUp()
{
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory), S_OK);
    m_pOwnFactory = kavro::FactoryOf(m_pFactory);
    ASSERT_NE(m_pOwnFactory, nullptr);
    m_pWarnings = kavro::CreateStringList();
    ASSERT_NE(m_pWarnings, nullptr);
}

void PrimitiveTest::TearDown()
{
    if (m_pWarnings)
        m_pWarnings->Release();
    // Checked before the factory is released: an object still listed means a test did not release
    // it.
    EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::RenderObjects).GetCount(), 0u) << "objects not released";
    m_pFactory->Release();
    // No message box the test did not ask for (a property left unregistered, an object without
    // its factory).
    EXPECT_EQ(m_Messages.Text(), "");
}

IVertexBuffer *PrimitiveTest::NewSink(int format)
{
    IVertexBuffer *sink = nullptr;
    EXPECT_EQ(m_pFactory->CreateVertexBuffer(&IID_IVertexBuffer, format, &sink), S_OK);
    return sink;
}

// The length WriteToStream reports must equal the stream's size.
Bytes PrimitiveTest::Write(IKavroEngineObject *object)
{
    IStdStream *stream = kavro::CreateMemoryStream();
    LONG written = -1;
    EXPECT_EQ(object->WriteToStream(stream, &written), S_OK);
    LONG size = 0;
    stream->GetSize(&size);
    EXPECT_EQ(written, size);
    Bytes bytes(size);
    stream->SetPosition(0);
    if (size > 0)
        stream->Read(bytes.data(), size, NULL);
    stream->Release();
    return bytes;
}

// Passes the exact data length and expects the reader to stop at its end, damaged data included;
// withWarnings false passes NULL, so nothing is collected.
void PrimitiveTest::Read(IKavroEngineObject *object, const Bytes &data, bool withWarnings)
{
    IStdStream *stream = kavro::CreateMemoryStream();
    if (!data.empty())
        stream->Write(data.data(), static_cast<LONG>(data.size()), NULL);
    stream->SetPosition(0);
    EXPECT_EQ(object->ReadFromStream(stream, static_cast<LONG>(data.size()), withWarnings ? m_pWarnings : NULL), S_OK);
    LONG position = -1;
    stream->GetPosition(&position);
    EXPECT_EQ(position, static_cast<LONG>(data.size()));
    stream->Release();
}

// Makes one Get call per entry, into a zero-filled 4096-byte buffer.
std::vector<std::string> PrimitiveTest::Warnings()
{
    std::vector<std::string> result;
    UINT count = 0;
    m_pWarnings->GetCount(&count);
    for (UINT i = 0; i < count; ++i) {
        char text[4096] = {};
        m_pWarnings->Get(i, text, sizeof(text), FALSE);
        result.push_back(text);
    }
    return result;
}

void PrimitiveTest::ClearWarnings()
{
    m_pWarnings->Clear();
}

// Gives each property a value derived from its index i, so a round trip can tell properties apart:
// for i = 3, d = 3.25, a DWORD gets 3, an INT gets 0 and a BOOL gets 1. With links, property i
// also gets link 100 + i.
void PrimitiveTest::MutateProperties(IRenderObject *object, int vertexCountIndex, bool links)
{
    UINT count = PropertyCount(object);
    for (UINT i = 0; i < count; ++i) {
        IProperty *p = PropertyAt(object, i);
        if (links)
            p->SetLink(static_cast<int>(100 + i));
        TYPECODE type = 0;
        p->GetTypeCode(&type);
        double d = i + 0.25;
        switch (type) {
        case TC_BOOL: static_cast<IBOOLProperty *>(p)->SetValue(i % 2); break;
        case TC_DWORD:
            // Setting the vertex count would resize the list and change the property count read
            // before the loop, so that index is skipped.
            if (static_cast<int>(i) != vertexCountIndex)
                static_cast<IDWORDProperty *>(p)->SetValue(i % 7);
            break;
        case TC_INT: static_cast<IINTProperty *>(p)->SetValue(static_cast<int>(i) - 3); break;
        case TC_DOUBLE: static_cast<IDOUBLEProperty *>(p)->SetValue(d); break;
        case TC_COLORREF: static_cast<ICOLORREFProperty *>(p)->SetValue(0x10203040u + i); break;
        case TC_VERTEX3D: {
            VERTEX3D v(d, -d, 2 * d);
            static_cast<IVERTEX3DProperty *>(p)->SetValue(&v);
            break;
        }
        case TC_VECTOR3D: {
            VECTOR3D v(-d, d, 3 * d);
            static_cast<IVECTOR3DProperty *>(p)->SetValue(&v);
            break;
        }
        case TC_VERTEX3DC: {
            VERTEX3DC v(d, 2 * d, -d, 0x80FF0000u + i);
            static_cast<IVERTEX3DCProperty *>(p)->SetValue(&v);
            break;
        }
        case TC_VERTEX3DCT: {
            VERTEX3DCT v(d, 2 * d, -d, 0x80FF0000u + i, d / 4, -d / 8);
            static_cast<IVERTEX3DCTProperty *>(p)->SetValue(&v);
            break;
        }
        case TC_TEXCOORD: {
            TEXCOORD t(d / 4, -d / 8);
            static_cast<ITEXCOORDProperty *>(p)->SetValue(&t);
            break;
        }
        // Any other type code fails the test, so a new property type needs a case here.
        default: ADD_FAILURE() << "unexpected property type " << std::hex << type;
        }
    }
    double translation = 2.5;
    int32_t operation = 1;
    // Beyond the properties, the mirror at index 0 gets an int32 1 and a double 2.5, and the name
    // changes.
    object->SetMirror(0, 0, &operation);
    object->SetMirror(0, 1, &translation);
    object->SetName("Mutated", FALSE);
}

IProperty *PrimitiveTest::PropertyAt(IDynamicObject *object, UINT index)
{
    IProperty *property = nullptr;
    EXPECT_EQ(object->GetProperty(index, &property), S_OK) << "index " << index;
    return property;
}

UINT PrimitiveTest::PropertyCount(IDynamicObject *object)
{
    UINT count = 0;
    EXPECT_EQ(object->GetPropertyCount(&count), S_OK);
    return count;
}

std::vector<Section> ParseSections(const Bytes &data)
{
    std::vector<Section> sections;
    size_t at = 0;
    // Each header is an int64 id, then an int64 payload size. A negative size, or one that runs
    // past the data, stops parsing with a failure; fewer than 16 trailing bytes end the loop and
    // fail the final check that all bytes were used.
    while (at + 16 <= data.size()) {
        Section section;
        section.id = Int64At(data, at);
        int64_t size = Int64At(data, at + 8);
        at += 16;
        if (size < 0 || at + size > data.size()) {
            ADD_FAILURE() << "section " << section.id << " runs past the data";
            break;
        }
        section.payload.assign(data.begin() + at, data.begin() + at + size);
        at += size;
        sections.push_back(section);
    }
    EXPECT_EQ(at, data.size());
    return sections;
}

// The pointer points into the vector and is valid only while the vector is unchanged; the result
// is null when no section has the id.
const Section *FindSection(const std::vector<Section> &sections, int64_t id)
{
    for (const Section &section : sections)
        if (section.id == id)
            return &section;
    return nullptr;
}

// Each header's size comes from its payload, so a replaced payload of any length gets a matching
// header.
Bytes Serialize(const std::vector<Section> &sections)
{
    Bytes bytes;
    for (const Section &section : sections) {
        AppendInt64(bytes, section.id);
        AppendInt64(bytes, static_cast<int64_t>(section.payload.size()));
        bytes.insert(bytes.end(), section.payload.begin(), section.payload.end());
    }
    return bytes;
}

// Int64 and double values are copied in host byte order, while AppendUInt16 always writes the low
// byte first.
void AppendInt64(Bytes &bytes, int64_t value)
{
    uint8_t raw[8];
    memcpy(raw, &value, 8);
    bytes.insert(bytes.end(), raw, raw + 8);
}

void AppendDouble(Bytes &bytes, double value)
{
    uint8_t raw[8];
    memcpy(raw, &value, 8);
    bytes.insert(bytes.end(), raw, raw + 8);
}

void AppendUInt16(Bytes &bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// Reads 8 bytes at offset; callers must keep offset + 8 within the data.
int64_t Int64At(const Bytes &bytes, size_t offset)
{
    int64_t value = 0;
    memcpy(&value, bytes.data() + offset, 8);
    return value;
}

double DoubleAt(const Bytes &bytes, size_t offset)
{
    double value = 0;
    memcpy(&value, bytes.data() + offset, 8);
    return value;
}

uint16_t UInt16At(const Bytes &bytes, size_t offset)
{
    // Low byte first: bytes 0x01, 0x02 give 0x0201.
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// A 16-byte record, link then value: Record(-1, 0) is an unlinked zero.
Bytes Record(int64_t link, int64_t value)
{
    Bytes bytes;
    AppendInt64(bytes, link);
    AppendInt64(bytes, value);
    return bytes;
}

UINT SinkCount(IVertexBuffer *sink)
{
    UINT count = 0;
    sink->GetCount(&count);
    return count;
}

std::vector<VERTEX3DCT> SinkVertices(IVertexBuffer *sink)
{
    // Each vertex is read as VERTEX3DCT, whatever format the sink was made with.
    std::vector<VERTEX3DCT> vertices(SinkCount(sink));
    for (UINT i = 0; i < vertices.size(); ++i)
        EXPECT_EQ(sink->GetVertex(i, &vertices[i], VERTEXFORMAT_VERTEX3DCT), S_OK);
    return vertices;
}

// Compares position only, each axis within the tolerance.
void ExpectPoint(const VERTEX3DCT &v, double x, double y, double z, double tolerance)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Properties are registered only after the factory, type code and name are set.
CStandInModel::CStandInModel(CKavroEngineFactory *factory)
{
    SetFactoryObject(factory);
    SetTypeCodeValue(TC_MODEL);
    SetNameText(L"Model");
    RegisterProperties();
}

void CStandInModel::Adopt(IKavroEngineObject *object)
{
    kavro::CoreOf(object)->SetParentCore(this);
}

// Each ModelList value selects its own vector in m_Lists.
uint32_t CStandInModel::GetModelListCount(kavro::ModelList list)
{
    return static_cast<uint32_t>(m_Lists[static_cast<int>(list)].size());
}

kavro::ObjectCore *CStandInModel::GetModelListItem(kavro::ModelList list, uint32_t index)
{
    return m_Lists[static_cast<int>(list)][index];
}

CStandInLink::CStandInLink(CKavroEngineFactory *factory, TYPECODE type)
{
    SetFactoryObject(factory);
    SetTypeCodeValue(type);
}

// The single stored value is reported as both the default and the current value; the call always
// returns true.
bool CStandInLink::GetLinkValues(kavro::LinkValues &values)
{
    values.typeCode = GetTypeCodeValue();
    values.defaultValue = m_Value;
    values.currentValue = m_Value;
    return true;
}

// Exact comparison: a NaN coordinate never matches, and u and v are not compared in this overload.
bool SameVertex(const VERTEX3DC &a, const VERTEX3DC &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.color == b.color;
}

bool SameVertex(const VERTEX3DCT &a, const VERTEX3DCT &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.color == b.color && a.u == b.u && a.v == b.v;
}
