// The shader runtime on a Direct3D 9 device (cgD3D9.dll): programs of the vs_3_0 and ps_3_0
// profiles, assembled and bound on the device that the runtime holds.
#pragma once

#include <Cg/cg.h>
#include <d3d9.h>

#ifdef __cplusplus
extern "C" {
#endif

// Holds the device (with a reference) for every later call; NULL lets it go. A change of device
// unloads every loaded program.
CG_API HRESULT CGENTRY cgD3D9SetDevice(IDirect3DDevice9 *device);
CG_API IDirect3DDevice9 *CGENTRY cgD3D9GetDevice(void);

// CG_PROFILE_VS_3_0 / CG_PROFILE_PS_3_0 when the device runs shader model 3, else
// CG_PROFILE_UNKNOWN (also without a device).
CG_API CGprofile CGENTRY cgD3D9GetLatestVertexProfile(void);
CG_API CGprofile CGENTRY cgD3D9GetLatestPixelProfile(void);
// Compiler options for the profile: an empty, NULL-terminated list.
CG_API const char **CGENTRY cgD3D9GetOptimalOptions(CGprofile profile);

// Assembles the program and creates its shader on the device. The assembler's messages go to the
// context's listing.
CG_API HRESULT CGENTRY cgD3D9LoadProgram(CGprogram program, CGbool parameterShadowing, DWORD assemblerFlags);
CG_API CGbool CGENTRY cgD3D9IsProgramLoaded(CGprogram program);
CG_API HRESULT CGENTRY cgD3D9UnloadProgram(CGprogram program);
// Sets the program's shader and uploads all its uniform values.
CG_API HRESULT CGENTRY cgD3D9BindProgram(CGprogram program);

// Uniform values: the parameter's components as floats (matrices row by row), or a matrix whose
// rows become the rows of a Cg matrix parameter.
CG_API HRESULT CGENTRY cgD3D9SetUniform(CGparameter parameter, const void *floats);
CG_API HRESULT CGENTRY cgD3D9SetUniformMatrix(CGparameter parameter, const D3DMATRIX *matrix);
// The texture of a sampler parameter, set on its sampler stage.
CG_API HRESULT CGENTRY cgD3D9SetTexture(CGparameter parameter, IDirect3DBaseTexture9 *texture);

#ifdef __cplusplus
}
#endif
