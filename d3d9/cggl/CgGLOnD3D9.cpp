/*
 * Carries out three Cg OpenGL requests on the Cg Direct3D 9 runtime. Profile queries give the
 * runtime a device only when it holds none. Unbinding clears a shader stage on whatever device the
 * runtime holds. The state matrix is rebuilt from the device's fixed-function transforms.
 */
#include "CgGLOnD3D9.h"

#include <d3dx9math.h>

namespace kavrocggl {

CGprofile LatestProfile(IDirect3DDevice9 *currentDevice, CGGLenum profileClass)
{
    if (!cgD3D9GetDevice())
        cgD3D9SetDevice(currentDevice);
    return profileClass == CG_GL_VERTEX ? cgD3D9GetLatestVertexProfile() : cgD3D9GetLatestPixelProfile();
}

void UnbindProgram(CGprofile profile)
{
    IDirect3DDevice9 *device = cgD3D9GetDevice();
    if (!device)
        return;
    if (profile >= CG_PROFILE_VS_1_1 && profile <= CG_PROFILE_VS_3_SW)
        device->SetVertexShader(NULL);
    else
        device->SetPixelShader(NULL);
}

void SetStateMatrixParameter(IDirect3DDevice9 *currentDevice, CGparameter parameter, CGGLenum matrix,
                             CGGLenum transform)
{
    if (!parameter || !currentDevice || matrix != CG_GL_MODELVIEW_PROJECTION_MATRIX ||
        transform != CG_GL_MATRIX_IDENTITY)
        return;
    D3DXMATRIX world, view, projection, product, transposed;
    currentDevice->GetTransform(D3DTS_WORLD, &world);
    currentDevice->GetTransform(D3DTS_VIEW, &view);
    currentDevice->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&product, &world, &view);
    // Row-vector order: a vertex goes through world, then view, then projection.
    D3DXMatrixMultiply(&product, &product, &projection);
    // The transpose turns the row-vector product into the column form that mul(mvp, position) in
    // the test's vertex program expects.
    D3DXMatrixTranspose(&transposed, &product);
    cgD3D9SetUniformMatrix(parameter, &transposed);
}

} // namespace kavrocggl
