/*
 * Keeps the source of one Cg program in two wide-character buffers, a temporary one and the
 * program one, and turns the program buffer into a loaded program when Compile is called. Setting
 * the program code, or finishing a stream read, marks the shader as needing a compile. Compile
 * narrows the text to bytes, creates and loads the program against the factory's context and
 * profile, and then looks up the handle of every uniform in the class's table. A failed compile
 * stores the FailedProgram marker rather than NULL, so binding can tell a failed shader from one
 * not yet compiled. The four concrete classes differ only in their table, their name and, for the
 * grass pair, their built-in code and type code.
 */
#include "Shader.h"

#include "ClassRegistry.h"
#include "Factory.h"

#include <Cg/GrassShaders.h>
#include <Cg/cgGL.h>

#include <cwchar>

using namespace kavro;

KAVRO_REGISTER_CLASS(CVertexShader, TC_VERTEXSHADER, Shader, &IID_IKavroEngineShader, &CLSID_VertexShader, false,
                     true);
KAVRO_REGISTER_CLASS(CFragmentShader, TC_FRAGMENTSHADER, Shader, &IID_IKavroEngineShader, &CLSID_FragmentShader,
                     false, true);

namespace {

// Characters of a text up to its first NUL.
uint32_t TextLength(const std_vector<wchar_t, 2> &text)
{
    // Stops at the end of the buffer when it holds no NUL, so a five-character buffer without one
    // gives 5, and an empty buffer gives 0.
    uint32_t n = 0;
    while (n < text.GetCount() && text[n])
        ++n;
    return n;
}

void ReadCode(std_vector<wchar_t, 2> &text, PayloadReader &payload)
{
    // The payload is an 8-byte character count followed by two bytes per character; if the count
    // cannot be read, the text is left as it was.
    int64_t count = 0;
    if (!payload.GetBytes(&count, 8))
        return;
    // A negative count warns and leaves the text untouched.
    if (count < 0) {
        payload.WarnBeyondEnd();
        return;
    }
    // A count beyond the payload takes the characters that are there.
    int64_t available = payload.Remaining() / 2;
    // Example: a count of 10 with 14 bytes left gives available 7, so n is 7, seven characters are
    // read and then the warning is given.
    uint32_t n = static_cast<uint32_t>(count < available ? count : available);
    // One extra slot holds the NUL, so the buffer is always terminated; a zero count leaves a
    // one-element buffer holding only the NUL.
    text.SetSize(n + 1);
    if (n > 0)
        payload.GetBytes(text.GetData(), 2 * n);
    text[n] = 0;
    if (count > available)
        payload.WarnBeyondEnd();
}

void WriteCode(const std_vector<wchar_t, 2> &text, PayloadWriter &writer)
{
    // Only the characters before the first NUL are written, without the terminator, which ReadCode
    // adds back: "abc" is stored as count 3 and six bytes.
    uint32_t n = TextLength(text);
    writer.PutInt64(n);
    if (n > 0)
        writer.PutBytes(text.GetData(), 2 * n);
}

} // namespace

// ---- CShader ------------------------------------------------------------------------------------------

CShader::~CShader()
{
    // The Cg program is destroyed before the code buffers are freed.
    ReleaseProgram();
    m_ProgramCode.Free();
    m_TempCode.Free();
}

// Any selector other than the two known ones gives NULL, which each of the three interface methods
// below turns into E_INVALIDARG.
std_vector<wchar_t, 2> *CShader::Text(UINT which)
{
    if (which == SHADERCODE_TEMPORARY)
        return &m_TempCode;
    if (which == SHADERCODE_PROGRAM)
        return &m_ProgramCode;
    return nullptr;
}

STDMETHODIMP CShader::GetProgramCode(UINT which, void *buffer, UINT size, BOOL wide)
{
    std_vector<wchar_t, 2> *text = Text(which);
    if (!text)
        return E_INVALIDARG;
    if (!buffer)
        return E_POINTER;
    if (size == 0)
        return E_INVALIDARG;
    // A freed buffer is copied out as the empty text.
    const wchar_t *source = text->GetCount() ? text->GetData() : L"";
    if (wide)
        CopyStringW(static_cast<wchar_t *>(buffer), source, size);
    else
        CopyStringW2A(static_cast<char *>(buffer), size, source);
    return S_OK;
}

STDMETHODIMP CShader::GetProgramCodeLength(UINT which, UINT *out)
{
    std_vector<wchar_t, 2> *text = Text(which);
    if (!text)
        return E_INVALIDARG;
    // The element count is reported, which includes the terminating NUL for text set here or read
    // from a stream ("abc" gives 4) and is 0 for a freed buffer.
    if (!out)
        return E_POINTER;
    *out = text->GetCount();
    return S_OK;
}

STDMETHODIMP CShader::SetProgramCode(UINT which, const void *text, BOOL wide)
{
    std_vector<wchar_t, 2> *target = Text(which);
    if (!target)
        return E_INVALIDARG;
    // A NULL text frees the buffer.
    if (!text) {
        target->Free();
    } else if (wide) {
        const wchar_t *source = static_cast<const wchar_t *>(text);
        // The count includes the terminator, so the stored buffer ends with a NUL.
        size_t count = wcslen(source) + 1;
        target->SetSize(static_cast<uint32_t>(count));
        CopyStringW(target->GetData(), source, count);
    } else {
        const char *source = static_cast<const char *>(text);
        size_t count = strlen(source) + 1;
        target->SetSize(static_cast<uint32_t>(count));
        CopyStringA2W(target->GetData(), source, count);
    }
    // Only a change to the program buffer forces a recompile; the temporary buffer never does.
    if (which == SHADERCODE_PROGRAM)
        m_bNeedsCompile = 1;
    return S_OK;
}

std::wstring CShader::ProgramWithoutBlanks() const
{
    std::wstring text;
    // Stops at the first NUL; "a = b;\n" and "a=b;" both give "a=b;".
    for (uint32_t i = 0; i < m_ProgramCode.GetCount() && m_ProgramCode[i]; ++i) {
        const wchar_t c = m_ProgramCode[i];
        if (c != L'\t' && c != L'\n' && c != L'\r' && c != L' ')
            text.push_back(c);
    }
    return text;
}

int CShader::Profile() const
{
    if (!m_pFactory)
        return CG_PROFILE_UNKNOWN;
    // Any type code other than TC_VERTEXSHADER gets the fragment profile.
    return m_TypeCode == TC_VERTEXSHADER ? m_pFactory->VertexProfile() : m_pFactory->FragmentProfile();
}

STDMETHODIMP CShader::Compile()
{
    // The old program goes first, so even an aborted or failed compile never leaves it in place.
    DestroyProgram();
    // The shader context is created on the first compile that finds none.
    if (m_pFactory && !m_pFactory->ShaderContext())
        m_pFactory->Initialize();
    // Empty code returns with m_Program NULL and the needs-compile flag unchanged, so the next
    // bind tries again.
    if (m_ProgramCode.GetCount() == 0)
        return E_ABORT;

    uint32_t count = m_ProgramCode.GetCount();
    std_vector<char, 1> source;
    source.SetSize(count);
    // Each character keeps only its low byte.
    for (uint32_t i = 0; i < count; ++i)
        source[i] = static_cast<char>(m_ProgramCode[i] & 0xFF);
    // Forces termination; for text set or read here the last element already is the NUL.
    source[count - 1] = 0;

    // Without a factory or a context no program is created and the compile ends as failed.
    CGcontext context = m_pFactory ? static_cast<CGcontext>(m_pFactory->ShaderContext()) : nullptr;
    CGprogram program = nullptr;
    if (context)
        program = cgCreateProgram(context, CG_SOURCE, source.GetData(), static_cast<CGprofile>(Profile()), "main",
                                  nullptr);
    if (program) {
        cgGetError();   // only the load's own error counts below
        cgGLLoadProgram(program);
        // A load error destroys the just-created program and the compile ends as failed.
        if (cgGetError() == CG_PROGRAM_LOAD_ERROR) {
            // The driver refused the translated program: the shader is failed and says why.
            const char *listing = cgGetLastListing(context);
            ShowMessage("Shader \"%ls\" was rejected by the graphics driver:\n%s", GetNameText(),
                        listing ? listing : "");
            cgDestroyProgram(program);
            program = nullptr;
        }
    }
    if (program) {
        m_Program = program;
        // Entries the program does not declare get a NULL handle.
        for (uint32_t i = 0; i < m_nParams; ++i)
            m_pParams[i].handle = cgGetNamedParameter(program, m_pParams[i].name);
    } else {
        m_Program = FailedProgram();
    }
    // Cleared after failure too, so binding skips a failed shader until new program code sets the
    // flag again.
    m_bNeedsCompile = 0;
    source.Free();
    return m_Program != FailedProgram() ? S_OK : E_FAIL;
}

void CShader::ReleaseProgram()
{
    // The failed marker is not a real program and is never passed to cgDestroyProgram.
    if (m_Program && m_Program != FailedProgram())
        cgDestroyProgram(m_Program);
    m_Program = nullptr;
}

STDMETHODIMP CShader::DestroyProgram()
{
    ReleaseProgram();
    return S_OK;
}

void CShader::DescribeSections(SectionList &sections)
{
    TKavroEngineObject::DescribeSections(sections);
    sections.Add(SN_SHADER_TEMP_PROGRAM_CODE, "SN_SHADER_TEMP_PROGRAM_CODE");
    sections.Add(SN_SHADER_PROGRAM_CODE, "SN_SHADER_PROGRAM_CODE");
}

// Any other section id goes to the base class.
void CShader::ReadSection(int64_t id, PayloadReader &payload)
{
    if (id == SN_SHADER_TEMP_PROGRAM_CODE)
        ReadCode(m_TempCode, payload);
    else if (id == SN_SHADER_PROGRAM_CODE)
        ReadCode(m_ProgramCode, payload);
    else
        TKavroEngineObject::ReadSection(id, payload);
}

void CShader::WriteSections(SectionWriter &writer)
{
    TKavroEngineObject::WriteSections(writer);
    writer.Section(SN_SHADER_TEMP_PROGRAM_CODE, [&](PayloadWriter &w) { WriteCode(m_TempCode, w); });
    writer.Section(SN_SHADER_PROGRAM_CODE, [&](PayloadWriter &w) { WriteCode(m_ProgramCode, w); });
}

void CShader::FinishRead()
{
    // A program compiled before the read no longer matches the code just read.
    DestroyProgram();
    m_bNeedsCompile = 1;
}

void CShader::CompactArrays()
{
    TKavroEngineObject::CompactArrays();
    m_TempCode.Compact();
    m_ProgramCode.Compact();
}

uint32_t CShader::GetArraysMemorySize()
{
    // The size is in bytes: the capacity in characters times the size of wchar_t.
    return TKavroEngineObject::GetArraysMemorySize() +
           (m_TempCode.GetCapacity() + m_ProgramCode.GetCapacity()) * static_cast<uint32_t>(sizeof(wchar_t));
}

// ---- The four classes ----------------------------------------------------------------------------------

CVertexShader::CVertexShader()
{
    SetNameTextA("VertexShader");
}

CFragmentShader::CFragmentShader()
{
    SetNameTextA("FragmentShader");
}

CGrassVertexShader::CGrassVertexShader()
{
    // The type code decides which factory profile Profile returns.
    SetTypeCodeValue(TC_VERTEXSHADER);
    // The built-in code is narrow text, widened on the way in; this also marks the shader for
    // compiling.
    SetProgramCode(SHADERCODE_PROGRAM, kGrassVertexProgram, FALSE);
}

CGrassFragmentShader::CGrassFragmentShader()
{
    SetTypeCodeValue(TC_FRAGMENTSHADER);
    SetProgramCode(SHADERCODE_PROGRAM, kGrassFragmentProgram, FALSE);
}

namespace kavro {

CShader *ShaderOf(ObjectCore *object)
{
    // An object that is not a shader gives NULL.
    return object ? dynamic_cast<CShader *>(object) : nullptr;
}

void CreateGrassShaders(CKavroEngineFactory &factory, ObjectCore *&vertexShader, ObjectCore *&fragmentShader)
{
    CGrassVertexShader *vertex = new CGrassVertexShader;
    CGrassFragmentShader *fragment = new CGrassFragmentShader;
    // Each shader needs the factory to reach a context and a profile when it compiles.
    vertex->SetFactoryObject(&factory);
    fragment->SetFactoryObject(&factory);
    // The caller receives both new objects and frees them with DestroyGrassShader.
    vertexShader = vertex;
    fragmentShader = fragment;
}

void DestroyGrassShader(ObjectCore *shader)
{
    // A non-shader object gives NULL here, so nothing is deleted.
    delete ShaderOf(shader);
}

} // namespace kavro
