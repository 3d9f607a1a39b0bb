// The model's drawing: one frame enters at a root model, which sets up the render context and
// the OpenGL state of the frame; every model applies its controllers and transform, records its
// matrices, decides whether its subtree is drawn (render state, frustum test, occlusion query of
// the previous frame) and draws its children in the opaque pass, and at the root the late
// objects again in the blended pass.
#include "DrawScheme.h"

#include "Factory.h"
#include "Model.h"
#include "SolidGeometry.h"

#include <KavroEngine/KavroOperations.h>

namespace kavro {

// Empties the matrix records of the model, of every child (models recursively) and of every
// advanced object of the model.
void ClearRenderMatrices(CModel &model)
{
    model.m_RenderMatrices.SetSize(0);
    for (ObjectCore *child : model.List(ModelList::Children)) {
        if (CModel *childModel = child->GetTypeCodeValue() == TC_MODEL ? ModelOfObject(child) : nullptr)
            ClearRenderMatrices(*childModel);
        else if (RenderFields *fields = child->GetRenderFields())
            fields->m_RenderMatrices.SetSize(0);
    }
    for (ObjectCore *object : model.List(ModelList::AdvancedObjects))
        if (RenderFields *fields = object->GetRenderFields())
            fields->m_RenderMatrices.SetSize(0);
}

namespace {

void RenderObject(ObjectCore *object)
{
    if (RenderFields *fields = object->GetRenderFields())
        fields->m_pRenderInterface->Render();
}

bool IsLate(ObjectCore *object)
{
    RenderFields *fields = object->GetRenderFields();
    return fields && fields->m_iLate;
}

// The OpenGL state the root saves for the frame and gives back at its end.
struct FrameState
{
    bool depthTestSaved = false;
    GLboolean depthTest = GL_FALSE;
    GLboolean alphaTest = GL_FALSE;
    GLboolean blend = GL_FALSE;
    GLint blendSource = GL_ONE;
    GLint blendDestination = GL_ZERO;
    GLboolean texture2D = GL_FALSE;

    void Begin(CKavroEngineFactory *factory)
    {
        if (factory && factory->StoredSetting(SETTING_LATEDEPTHTEST) == 1) {
            depthTestSaved = true;
            depthTest = glIsEnabled(GL_DEPTH_TEST);
            glEnable(GL_DEPTH_TEST);
        }
        alphaTest = glIsEnabled(GL_ALPHA_TEST);
        blend = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC, &blendSource);
        glGetIntegerv(GL_BLEND_DST, &blendDestination);
        texture2D = glIsEnabled(GL_TEXTURE_2D);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    static void Set(GLenum capability, GLboolean enabled)
    {
        if (enabled)
            glEnable(capability);
        else
            glDisable(capability);
    }

    // The depth mask stays as the frame left it.
    void End()
    {
        if (depthTestSaved)
            Set(GL_DEPTH_TEST, depthTest);
        Set(GL_ALPHA_TEST, alphaTest);
        glBlendFunc(static_cast<GLenum>(blendSource), static_cast<GLenum>(blendDestination));
        Set(GL_BLEND, blend);
        Set(GL_TEXTURE_2D, texture2D);
    }
};

// The model's occlusion query object of the current context: a valid name is kept; otherwise
// one of this context's names waiting for deletion is taken over (the others deleted), or a new
// one is made.
void RenewQueryName(CKavroEngineFactory &factory, GLResource &query)
{
    if (query.name && glIsQueryARB(query.name))
        return;
    query.name = 0;
    HGLRC current = GetGLBackend().GetCurrentContext();
    std_vector<GLResource, 2> &deletions = factory.QueryDeletions();
    for (uint32_t i = deletions.GetCount(); i-- > 0;) {
        if (deletions[i].context != current)
            continue;
        const GLuint name = deletions[i].name;
        deletions.RemoveAt(i);
        if (!glIsQueryARB(name))
            continue;
        if (!query.name) {
            query.name = name;
            query.context = current;
        } else {
            glDeleteQueriesARB(1, &name);
        }
    }
    if (!query.name) {
        query.context = current;
        GLuint name = 0;
        glGenQueriesARB(1, &name);
        query.name = name;
    }
}

// Draws the factory's occlusion box (the cube [-1, 1]^3 in the model's frame) inside a query of
// the samples that pass, without writing colour or depth.
void IssueOcclusionQuery(CKavroEngineFactory &factory, GLuint query)
{
    GLboolean colorMask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBeginQueryARB(GL_SAMPLES_PASSED_ARB, query);
    glColor3d(1, 1, 1);
    TGLBufferObject<VERTEX3F> &box = factory.OcclusionBox();
    BindVertexArray(&factory, box);
    glDrawArrays(GL_TRIANGLES, 0, 72);
    EndVertexArray(&factory);
    glEndQueryARB(GL_SAMPLES_PASSED_ARB);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    glDepthMask(GL_TRUE);
}

} // namespace

} // namespace kavro

using namespace kavro;

void CModel::UpdateDrawData()
{
    m_bChanged = 0;
    ObjectCore *shader = FindShader(this, m_VertexShader.GetEffectiveValue(), TC_VERTEXSHADER);
    m_pVertexShader = shader;
    m_DrawData.renderState = m_RenderState.GetEffectiveValue();
    for (int i = 0; i < 3; ++i)
        m_DrawData.angles[i] = m_Angles[i].GetFloatSafeValue();
    m_DrawData.centre = m_Centre.GetFloatSafeValue();
    m_DrawData.lightPosition = m_LightPosition.GetFloatSafeValue();
    m_DrawData.scales = m_Scales.GetFloatSafeValue();
    for (int i = 0; i < 3; ++i)
        m_DrawData.vectors[i] = m_Vectors[i].GetFloatSafeValue();
}

STDMETHODIMP CModel::Render()
{
    RenderContext &context = CurrentRenderContext();
    CKavroEngineFactory *factory = m_pFactory;
    const bool opaque = context.Pass == RENDERPASS_OPAQUE;
    const bool mirroring = m_iMirroring != 0;

    if (opaque && !mirroring)
        m_iLate = 0;

    // Root start, or the nested start under a parent model.
    const bool root = context.RootModel == nullptr;
    CModel *parent = ModelOfObject(m_pParent);
    if (root) {
        context.RootModel = this;
        ObjectCore *top = this;
        while (top->GetParentCore())
            top = top->GetParentCore();
        context.Scene = top->GetTypeCodeValue() == TC_SCENE ? top : nullptr;
        if (factory && !factory->IsInitialized())
            factory->Initialize();
        ClearRenderMatrices(*this);
    } else if (parent) {
        m_iWalkOnly = parent->m_iWalkOnly;
    }

    // Controllers and the rebuild, once a frame.
    if (opaque && !mirroring) {
        AdvanceAnimation(root);
        if (m_bChanged || m_bHasLinked || (factory && factory->StoredSetting(SETTING_CACHEDRAWDATA) == 0))
            UpdateDrawData();
    }

    // The model's own transform; the root's is never applied.
    if (!root) {
        const DrawData &d = m_DrawData;
        glPushMatrix();
        glTranslated(d.centre.x, d.centre.y, d.centre.z);
        for (int i = 0; i < 3; ++i)
            glRotated(d.angles[i], d.vectors[i].x, d.vectors[i].y, d.vectors[i].z);
        glScaled(d.scales.x, d.scales.y, d.scales.z);
    }

    // The matrix record (mirrored copies too), and at the root the light's clip position.
    RenderMatrixRecord *record = nullptr;
    if (opaque) {
        record = &AppendMatrixRecord(m_RenderMatrices);
        if (root) {
            const double *eye = m_ExplicitMatrix.GetCount() == 16 ? m_ExplicitMatrix.GetData() : record->ModelView;
            const double light[4] = {m_DrawData.lightPosition.x, m_DrawData.lightPosition.y,
                                     m_DrawData.lightPosition.z, 1.0};
            double inEye[4], clip[4];
            TransformPoint4(eye, light, inEye);
            TransformPoint4(record->Projection, inEye, clip);
            for (int i = 0; i < 3; ++i)
                m_LightClipPosition[i] = clip[i];
        }
    }

    // Visibility: render state, frustum test, occlusion query of the previous frame.
    bool draw = false;
    if (!m_iWalkOnly) {
        RenderMatrixRecord *chosen = record;
        if (opaque && record) {
            record->Visible = 1;
            if (factory && factory->StoredSetting(SETTING_FRUSTUMTEST) == 1)
                record->Visible = InsideFrustum(*record, m_OcclusionBox) ? 1 : 0;
        } else if (!opaque) {
            chosen = FindMatrixRecord(m_RenderMatrices);
        }
        if (m_DrawData.renderState != 1 || (chosen && !chosen->Visible) || (opaque && record && Occluded(*record, root)))
            m_iWalkOnly = m_iSoundSubtree;
        else
            draw = true;
    }

    if (draw) {
        bool boundShader = false;
        if (context.VertexShader) {
            UpdateVertexShaderMatrix();
        } else if (m_pVertexShader) {
            context.VertexShader = m_pVertexShader;
            BindVertexShader(MakeVertexShaderParams(this));
            boundShader = true;
        }
        FrameState frame;
        if (root) {
            context.Pass = RENDERPASS_OPAQUE;
            frame.Begin(factory);
        }
        if (context.Pass == RENDERPASS_OPAQUE) {
            m_iChildModelCounter = -1;
            for (uint32_t i = 0; i < List(ModelList::Children).GetCount(); ++i)
                RenderObject(List(ModelList::Children)[i]);
            for (uint32_t i = 0; i < List(ModelList::AdvancedObjects).GetCount(); ++i)
                RenderObject(List(ModelList::AdvancedObjects)[i]);
        }
        if (root && m_iLate) {
            context.Pass = RENDERPASS_ALPHABLEND;
            glDepthMask(GL_FALSE);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_BLEND);
        }
        if (context.Pass == RENDERPASS_ALPHABLEND) {
            for (uint32_t i = 0; i < List(ModelList::Children).GetCount(); ++i)
                if (IsLate(List(ModelList::Children)[i]))
                    RenderObject(List(ModelList::Children)[i]);
            for (uint32_t i = 0; i < List(ModelList::AdvancedObjects).GetCount(); ++i)
                if (IsLate(List(ModelList::AdvancedObjects)[i]))
                    RenderObject(List(ModelList::AdvancedObjects)[i]);
        }
        if (root) {
            context.Pass = RENDERPASS_OPAQUE;
            frame.End();
        }
        if (boundShader) {
            UnbindVertexShader();
            context.VertexShader = nullptr;
        }
        m_iWalkOnly = 0;
    }

    // A suppressed subtree still runs its controllers and records its matrices.
    if (m_iWalkOnly) {
        m_iChildModelCounter = -1;
        for (uint32_t i = 0; i < List(ModelList::Children).GetCount(); ++i) {
            ObjectCore *child = List(ModelList::Children)[i];
            if (child->GetTypeCodeValue() == TC_MODEL)
                RenderObject(child);
        }
        m_iWalkOnly = 0;
    }

    if (root) {
        context.RootModel = nullptr;
        context.Scene = nullptr;
    } else {
        glPopMatrix();
    }

    if (!mirroring) {
        if (static_cast<uint32_t>(m_iMirrorOp) <= 2) {
            const double t = m_dMirrorTranslation;
            ++context.MirrorDepth;
            glPushMatrix();
            glTranslated(m_iMirrorOp == 0 ? t : 0.0, m_iMirrorOp == 1 ? t : 0.0, m_iMirrorOp == 2 ? t : 0.0);
            glScaled(m_iMirrorOp == 0 ? -1.0 : 1.0, m_iMirrorOp == 1 ? -1.0 : 1.0, m_iMirrorOp == 2 ? -1.0 : 1.0);
            m_iMirroring = 1;
            Render();
            m_iMirroring = 0;
            glPopMatrix();
            --context.MirrorDepth;
        }
        if (opaque && m_iLate && parent)
            parent->m_iLate = 1;
    }
    return S_OK;
}

bool CModel::Occluded(const RenderMatrixRecord &record, bool root)
{
    CKavroEngineFactory *factory = m_pFactory;
    bool used = factory && factory->StoredSetting(SETTING_OCCLUSIONQUERIES) == 1 && OcclusionQueriesUsable(factory) &&
                !root;
    const VECTOR3D &s = m_DrawData.scales;
    used = used && !(s.x == 1.0 && s.y == 1.0 && s.z == 1.0);
    if (used) {
        VERTEX3D eye;
        GetCameraPosition(record.ModelView, &eye);
        used = eye.x < -1 || eye.x > 1 || eye.y < -1 || eye.y > 1 || eye.z < -1 || eye.z > 1;
    }
    // Each drawing of the model in a frame (the model, its mirrored copy, its copies under mirrored
    // parents) has a query of its own, chosen by its place among the frame's drawings (its matrix
    // record): its visibility follows its own picture of the previous frame, not the one drawn
    // just before it.
    const uint32_t drawing = m_RenderMatrices.GetCount() != 0 ? m_RenderMatrices.GetCount() - 1 : 0;
    while (drawing > m_FurtherQueries.GetCount())
        m_FurtherQueries.Append(DrawingQuery());
    GLResource &query = drawing == 0 ? m_OcclusionQuery : m_FurtherQueries[drawing - 1].query;
    int32_t &state = drawing == 0 ? m_iQueryState : m_FurtherQueries[drawing - 1].state;
    if (!used) {
        state = -1;
        return false;
    }
    // The name is new when the context lost it: its result would belong to no query.
    const GLuint previousName = query.name;
    RenewQueryName(*factory, query);
    if (query.name != previousName)
        state = -1;
    if (state == -1) {
        state = 1;
    } else {
        GLuint samples = 1;
        glGetQueryObjectuivARB(query.name, GL_QUERY_RESULT_ARB, &samples);
        state = static_cast<int32_t>(samples);
    }
    IssueOcclusionQuery(*factory, query.name);
    return state == 0;
}
