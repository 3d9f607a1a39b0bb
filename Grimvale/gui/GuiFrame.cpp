// Frame (a picture from a resource of the tree) and panel (blended corner colours and a border).
#include "GuiCore.h"

namespace {

// Lets the plain fill and the textured fill share one vertex sequence: texture coordinates are
// emitted only when a picture is bound.
void TexturedVertex(bool textured, double s, double t, double x, double y)
{
    if (textured)
        glTexCoord2d(s, t);
    glVertex3d(x, y, 0);
}

} // namespace

// The default frame spans -1 to 1 on both axes.
FrameCore::FrameCore()
{
    m_dwFlags |= OGT_FRAME;
    m_sName.Assign("Frame");
    m_dLeft = -1.0;
    m_dBottom = -1.0;
    m_dWidth = 2.0;
    m_dHeight = 2.0;
}

FrameCore::~FrameCore() { DeleteGLTexture(m_pImageTexture); }

// The result of the base Load is not checked, and this always returns S_OK. The image is marked
// dirty so that the next draw rebuilds the texture from the name just read.
HRESULT FrameCore::Load(IXMLDOMElement *element)
{
    ControlCore::Load(element);
    gui::ReadText(element, L"imageresource", m_sImageResource);
    m_iImageDirty = 1;
    return S_OK;
}

// Stops at the first failure: the image name is written only if the base attributes were saved.
HRESULT FrameCore::Save(IXMLDOMElement *element)
{
    HRESULT hr = ControlCore::Save(element);
    return FAILED(hr) ? hr : gui::WriteText(element, L"imageresource", m_sImageResource.c_str());
}

// Runs only when marked, and clears the mark even when the resource is missing or empty, so a
// failed lookup is not repeated each frame until SetImageResource or Load marks it again. The
// resource is searched from the root with the binary-resource mask. The data is read in two
// passes: a null buffer asks for the size, then a buffer of that size receives the bytes.
void FrameCore::RebuildImage()
{
    if (!m_iImageDirty)
        return;
    DeleteGLTexture(m_pImageTexture);
    m_pImageTexture = nullptr;
    if (!m_sImageResource.IsEmpty() && m_sImageResource.GetLength()) {
        IOpenGLControl *root = RootOf(SelfControl());
        IOpenGLControlsBase *found = root->FindControlResource(m_sImageResource.c_str(), OGT_BINARYRESOURCE);
        if (ResourceCore *resource = dynamic_cast<ResourceCore *>(found)) {
            uint32_t size = resource->ReadData(nullptr, 0);
            if (size > 0) {
                std_vector<BYTE, 2> buffer(size);
                size = resource->ReadData(buffer.GetData(), size);
                if (size > 0)
                    m_pImageTexture = CreateTextureFromPicture(0, 0, buffer.GetData(), size);
            }
        }
    }
    m_iImageDirty = 0;
}

// Under the combine mode the picture's RGB replaces the vertex colour, while its alpha is
// multiplied by the vertex alpha, so a drawn colour can only change transparency.
void FrameCore::BindImage()
{
    BindGLTexture(m_pImageTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
}

// The scissor clips the picture, the render callback and the children to the frame's rectangle;
// the depth it returns is handed back to PopScissor.
void FrameCore::Draw(int32_t withChildren)
{
    if (!m_iVisible)
        return;
    uint32_t stackSize = PushScissor(m_dLeft, m_dBottom, m_dWidth, m_dHeight);
    RebuildImage();
    if (m_pImageTexture) {
        BindImage();
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        gui::Colour(m_iEnabled ? 0xFFFFFFFFu : gui::Grey(0xFFFFFFFFu));
        double right = m_dLeft + m_dWidth, top = m_dBottom + m_dHeight;
        glBegin(GL_QUADS);
        // The t coordinate is 1 at the bottom and 0 at the top, so the picture's first row is
        // drawn at the top edge.
        TexturedVertex(true, 0, 1, m_dLeft, m_dBottom);
        TexturedVertex(true, 1, 1, right, m_dBottom);
        TexturedVertex(true, 1, 0, right, top);
        TexturedVertex(true, 0, 0, m_dLeft, top);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        BindGLTexture(nullptr);
    }
    // The callback runs after the picture and before the children, so the children are drawn over
    // both.
    CallRender();
    RenderChildren(withChildren);
    PopScissor(m_pParent != nullptr, stackSize);
}

PanelCore::PanelCore()
{
    m_dwFlags |= OGT_PANEL;
    m_sName.Assign("Panel");
    m_dLeft = -0.8;
    m_dBottom = 0.8;
    m_dWidth = 0.5;
    m_dHeight = 0.5;
    m_dwColors[0] = m_dwColors[1] = m_dwColors[2] = m_dwColors[3] = 0xFF7F6F5F;
    m_dwColors[4] = 0xFF3F3F3F;
}

// The order matches m_dwColors and the colour ids 1 to 5 of ColorOf: id 1 is the left-bottom
// corner, going counterclockwise to id 4 at the left top, and id 5 is the border.
static const wchar_t *const kPanelColours[5] = {L"lbcolor", L"rbcolor", L"rtcolor", L"ltcolor", L"bordercolor"};

HRESULT PanelCore::Load(IXMLDOMElement *element)
{
    FrameCore::Load(element);
    for (int i = 0; i < 5; ++i)
        gui::ReadHex(element, kPanelColours[i], m_dwColors[i]);
    return S_OK;
}

// Stops writing colours after the first failed write and returns that failure.
HRESULT PanelCore::Save(IXMLDOMElement *element)
{
    HRESULT hr = FrameCore::Save(element);
    for (int i = 0; i < 5 && SUCCEEDED(hr); ++i)
        hr = gui::WriteHex(element, kPanelColours[i], m_dwColors[i]);
    return hr;
}

void PanelCore::DrawPanel(const uint32_t colours[5])
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    RebuildImage();
    bool textured = m_pImageTexture != nullptr;
    if (textured)
        BindImage();
    auto colour = [&](int i) { gui::Colour(m_iEnabled ? colours[i] : gui::Grey(colours[i])); };
    // Blended without alpha, an untextured fill or a border leaves every pixel as it was (the
    // heads-up display's full-screen panel and its captions' panels are such): it is not drawn,
    // unless the depth test is on, where it would still write depth.
    const bool depthTest = glIsEnabled(GL_DEPTH_TEST) != GL_FALSE;
    // Only the top alpha byte is tested: with corners 0x003F3F3F and 0x00FFFFFF the OR shifted
    // right by 24 is 0, so the quad is skipped, while a single corner of 0x7F000000 gives 0x7F and
    // the quad is drawn.
    const bool fill = textured || depthTest || (colours[0] | colours[1] | colours[2] | colours[3]) >> 24 != 0;
    const bool border = depthTest || colours[4] >> 24 != 0;
    double right = m_dLeft + m_dWidth, top = m_dBottom + m_dHeight;
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (fill) {
        glBegin(GL_QUADS);
        colour(0);
        TexturedVertex(textured, 0, 1, m_dLeft, m_dBottom);
        colour(1);
        TexturedVertex(textured, 1, 1, right, m_dBottom);
        colour(2);
        TexturedVertex(textured, 1, 0, right, top);
        colour(3);
        TexturedVertex(textured, 0, 0, m_dLeft, top);
        glEnd();
    }
    glDisable(GL_CULL_FACE);
    // The border is the same quad drawn in line mode, so it traces the rectangle's four edges in
    // colour 5.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    colour(4);
    if (border) {
        glBegin(GL_QUADS);
        glVertex3d(m_dLeft, m_dBottom, 0);
        glVertex3d(right, m_dBottom, 0);
        glVertex3d(right, top, 0);
        glVertex3d(m_dLeft, top, 0);
        glEnd();
    }
    // Texturing is turned off only when it was turned on, leaving the texture state as it was
    // found.
    if (textured) {
        glDisable(GL_TEXTURE_2D);
        BindGLTexture(nullptr);
    }
    glDisable(GL_BLEND);
}

// Unlike FrameCore::Draw, the picture is drawn inside DrawPanel under the blended corner colours,
// and not as a separate white quad.
void PanelCore::Draw(int32_t withChildren)
{
    if (!m_iVisible)
        return;
    uint32_t stackSize = PushScissor(m_dLeft, m_dBottom, m_dWidth, m_dHeight);
    DrawPanel(m_dwColors);
    CallRender();
    RenderChildren(withChildren);
    PopScissor(m_pParent != nullptr, stackSize);
}
