// Cg shader objects: the source of one program, compiled on demand with the factory's vertex
// or fragment profile, and the handles of the uniforms that drawing sets.
//
// CShader does the work; TShader<Table> adds the fixed table of uniform names of one class.
// The vertex and fragment shaders live in models' shader lists; the grass pair is built into
// the factory.
#pragma once

#include "EngineObject.h"

#include <KavroEngine/KavroResources.h>

#include <Cg/cg.h>

#include <string>

inline constexpr IID IIDList_Shader[] = {IID_IKavroEngineShader, IID_IKavroEngineObject, IID_IUnknownEntry};

namespace kavro {

constexpr int64_t SN_SHADER_TEMP_PROGRAM_CODE = 0;
constexpr int64_t SN_SHADER_PROGRAM_CODE = 1;

// One uniform of a shader: its name and the handle the last successful compile found for it
// (NULL when the program does not declare it).
struct ShaderParamEntry
{
    char name[128];
    CGparameter handle;
};

// The value of the program handle after a compile that produced no program.
inline CGprogram FailedProgram()
{
    return reinterpret_cast<CGprogram>(static_cast<intptr_t>(-1));
}

} // namespace kavro

class CShader : public TKavroEngineObject<IKavroEngineShader, IIDList_Shader>
{
public:
    ~CShader() override;

    // IKavroEngineShader
    STDMETHODIMP GetProgramCode(UINT which, void *buffer, UINT size, BOOL wide) override;
    STDMETHODIMP GetProgramCodeLength(UINT which, UINT *out) override;
    STDMETHODIMP SetProgramCode(UINT which, const void *text, BOOL wide) override;
    STDMETHODIMP Compile() override;
    STDMETHODIMP DestroyProgram() override;

    // ObjectCore
    void DescribeSections(kavro::SectionList &sections) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void WriteSections(kavro::SectionWriter &writer) override;
    void FinishRead() override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;

    // State read by the binding operations.
    CGprogram Program() const { return m_Program; }
    BOOL NeedsCompile() const { return m_bNeedsCompile; }
    // The handle of table entry index.
    CGparameter Param(uint32_t index) const { return index < m_nParams ? m_pParams[index].handle : nullptr; }
    uint32_t ParamCount() const { return m_nParams; }
    const kavro::ShaderParamEntry *Params() const { return m_pParams; }
    // The program code without tabs, line breaks and spaces (for comparing programs).
    std::wstring ProgramWithoutBlanks() const;
    // The factory profile this shader compiles for (vertex for TC_VERTEXSHADER).
    int Profile() const;

protected:
    CShader(kavro::ShaderParamEntry *params, uint32_t count) : m_pParams(params), m_nParams(count) {}

private:
    std_vector<wchar_t, 2> *Text(UINT which);
    void ReleaseProgram();

    std_vector<wchar_t, 2> m_TempCode;
    std_vector<wchar_t, 2> m_ProgramCode;
    BOOL m_bNeedsCompile = 1;
    CGprogram m_Program = nullptr;
    kavro::ShaderParamEntry *m_pParams;
    uint32_t m_nParams;
};

// Table classes: the uniform names of each shader class, in look-up order.
struct CVertexShaderParamTable
{
    enum { ModelViewProj, Time, LightPosition, FogMode, FogColor, FogBeginOrDensity, FogEnd, Count };
    kavro::ShaderParamEntry entries[Count] = {{"model_view_proj", nullptr}, {"time", nullptr},
                                              {"light_position", nullptr},  {"fog_mode", nullptr},
                                              {"fog_color", nullptr},       {"fog_begin_or_density", nullptr},
                                              {"fog_end", nullptr}};
};

struct CFragmentShaderParamTable
{
    enum { Decal, Time, FogMode, FogColor, FogBeginOrDensity, FogEnd, Count };
    kavro::ShaderParamEntry entries[Count] = {{"decal", nullptr},     {"time", nullptr},
                                              {"fog_mode", nullptr},  {"fog_color", nullptr},
                                              {"fog_begin_or_density", nullptr}, {"fog_end", nullptr}};
};

struct CGrassVertexShaderParamTable
{
    enum { ModelViewProj, Count };
    kavro::ShaderParamEntry entries[Count] = {{"model_view_proj", nullptr}};
};

struct CGrassFragmentShaderParamTable
{
    enum { Decal, FogMode, FogColor, FogBeginOrDensity, FogEnd, FullAlphaDistance, ZeroAlphaDistance, Count };
    kavro::ShaderParamEntry entries[Count] = {{"decal", nullptr},
                                              {"fog_mode", nullptr},
                                              {"fog_color", nullptr},
                                              {"fog_begin_or_density", nullptr},
                                              {"fog_end", nullptr},
                                              {"full_alpha_distance", nullptr},
                                              {"zero_alpha_distance", nullptr}};
};

// The table is a base so that it is built before CShader is handed its entries.
template <class Table>
class TShader : private Table, public CShader
{
public:
    TShader() : CShader(Table::entries, Table::Count) {}
};

class CVertexShader : public TShader<CVertexShaderParamTable>
{
public:
    CVertexShader();
};

class CFragmentShader : public TShader<CFragmentShaderParamTable>
{
public:
    CFragmentShader();
};

class CGrassVertexShader : public TShader<CGrassVertexShaderParamTable>
{
public:
    CGrassVertexShader();
};

class CGrassFragmentShader : public TShader<CGrassFragmentShaderParamTable>
{
public:
    CGrassFragmentShader();
};

namespace kavro {

// The shader behind an engine object, or NULL when it is none.
CShader *ShaderOf(ObjectCore *object);

} // namespace kavro
