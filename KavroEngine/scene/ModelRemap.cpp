// Renumbering of packed texture and shader indices after a model's texture or shader list
// changed.
//
// A packed index climbs (high 16 bits) parent models from the referring object's parent and
// names (low 16 bits) an entry of the list of the model reached. The walk starts at the model
// whose list changed, comparing plain list indices; each step into a child model adds 0x10000
// to the indices compared, since the objects below it climb one model more. Only values of the
// compared level are renumbered.

#include "Model.h"

#include "LinkController.h"
#include "PropertyLink.h"

using namespace kavro;

namespace {

bool SameLevel(int32_t a, int32_t b)
{
    return (static_cast<uint32_t>(a) >> 16) == (static_cast<uint32_t>(b) >> 16);
}

int32_t Low(int32_t v)
{
    return v & 0xFFFF;
}

// The entry at removed went away.
struct RemovalRule
{
    int32_t removed;

    int32_t Map(int32_t v) const
    {
        if (v == removed)
            return -1;
        if (v >= 0 && SameLevel(v, removed) && Low(v) > Low(removed))
            return v - 1;
        return v;
    }
    RemovalRule Deeper() const { return {removed + 0x10000}; }
};

// The entry at from moved to to.
struct MoveRule
{
    int32_t from, to;

    int32_t Map(int32_t v) const
    {
        if (v == from)
            return to;
        if (v < 0)
            return v;
        if (to < from && SameLevel(v, to) && Low(to) <= Low(v) && Low(v) < Low(from))
            return v + 1;
        if (from < to && SameLevel(v, from) && Low(from) < Low(v) && Low(v) <= Low(to))
            return v - 1;
        return v;
    }
    MoveRule Deeper() const { return {from + 0x10000, to + 0x10000}; }
};

// References to from now mean to.
struct RedirectRule
{
    int32_t from, to;

    int32_t Map(int32_t v) const { return v == from ? to : v; }
    RedirectRule Deeper() const { return {from + 0x10000, to + 0x10000}; }
};

// Which packed indices a walk renumbers.
struct Kinds
{
    bool texture, vertexShader, fragmentShader;

    bool Wanted(IndexKind kind) const
    {
        return kind == IndexKind::Texture ? texture : kind == IndexKind::VertexShader ? vertexShader : fragmentShader;
    }
};

const Kinds kTextures = {true, false, false};
const Kinds kShaders = {false, true, true};
const Kinds kVertexShaders = {false, true, false};

// After a removal, the values of the INT links that renumbered properties are linked to follow
// the same rule: each link's default value and, in every controller of its model, the start,
// knot and end values of its control; each link once per walk.
template <class Rule>
class LinkFollower
{
public:
    explicit LinkFollower(const Rule &rule) : m_Rule(rule) {}

    void Follow(CINTProperty &property)
    {
        int32_t index = property.Link();
        if (index < 0 || m_Visited.Find(index) != KV_NOT_FOUND)
            return;
        m_Visited.InsertSorted(index);
        ObjectCore *model = PackedIndexHolder(property.GetOwner());
        if (!model || static_cast<uint32_t>(index) >= model->GetModelListCount(ModelList::PropertyLinks))
            return;
        ObjectCore *link = model->GetModelListItem(ModelList::PropertyLinks, static_cast<uint32_t>(index));
        LinkValues values;
        if (!link || !link->GetLinkValues(values) || values.typeCode != TC_INT)
            return;
        int32_t &defaultValue = *static_cast<int32_t *>(const_cast<void *>(values.defaultValue));
        defaultValue = m_Rule.Map(defaultValue);
        uint32_t controllers = model->GetModelListCount(ModelList::Controllers);
        for (uint32_t j = 0; j < controllers; ++j) {
            CLinkController *controller = LinkControllerOf(model->GetModelListItem(ModelList::Controllers, j));
            if (!controller || static_cast<uint32_t>(index) >= controller->Controls().GetCount())
                continue;
            PropertyControlArray &controls = *controller->Controls()[index];
            if (controls.GetCount() == 0)
                continue;
            CPropertyControl &control = *controls[0];
            control.StartValue().Int = m_Rule.Map(control.StartValue().Int);
            for (ControlKnot &knot : control.Knots())
                knot.Value.Int = m_Rule.Map(knot.Value.Int);
            control.EndValue().Int = m_Rule.Map(control.EndValue().Int);
        }
    }

private:
    Rule m_Rule;
    sorted_vector<int32_t, 2> m_Visited;
};

// Renumbers the packed indices of the kinds wanted that one object shows; a changed value marks
// its owner changed. With a link follower, linked properties take their links along.
template <class Rule>
class RemapVisitor : public IndexVisitor
{
public:
    RemapVisitor(const Rule &rule, LinkFollower<Rule> *links) : m_Rule(rule), m_pLinks(links) {}

    void Visit(ObjectCore *object, const Kinds &kinds)
    {
        m_pObject = object;
        m_Kinds = kinds;
        object->EnumIndexProperties(*this);
    }
    void VisitOwn(CINTProperty &property, ObjectCore *owner)
    {
        m_pObject = owner;
        m_Kinds = kVertexShaders;
        VisitProperty(IndexKind::VertexShader, property);
    }

    void VisitProperty(IndexKind kind, CINTProperty &property) override
    {
        if (!m_Kinds.Wanted(kind))
            return;
        int32_t value = property.OwnValue();
        int32_t renumbered = m_Rule.Map(value);
        if (renumbered != value) {
            property.AssignValue(renumbered);
            if (ObjectCore *owner = property.GetOwner())
                owner->MarkChanged();
        }
        if (m_pLinks)
            m_pLinks->Follow(property);
    }
    void VisitValue(IndexKind kind, int32_t &value) override
    {
        if (!m_Kinds.Wanted(kind))
            return;
        int32_t renumbered = m_Rule.Map(value);
        if (renumbered != value) {
            value = renumbered;
            m_pObject->MarkChanged();
        }
    }

private:
    Rule m_Rule;
    LinkFollower<Rule> *m_pLinks;
    ObjectCore *m_pObject = nullptr;
    Kinds m_Kinds = kTextures;
};

// The texture references of a model's subtree: every child's, its advanced objects' (the
// sward types of grass, the eruption texture of a liquid), and below every child model.
template <class Rule>
void RemapTextures(CModel &model, const Rule &rule, bool followLinks)
{
    LinkFollower<Rule> links(rule);
    RemapVisitor<Rule> visitor(rule, followLinks ? &links : nullptr);
    for (ObjectCore *child : model.List(ModelList::Children)) {
        if (CModel *childModel = child->GetTypeCodeValue() == TC_MODEL ? ModelOfObject(child) : nullptr)
            RemapTextures(*childModel, rule.Deeper(), followLinks);
        else
            visitor.Visit(child, kTextures);
    }
    for (ObjectCore *object : model.List(ModelList::AdvancedObjects))
        visitor.Visit(object, kTextures);
}

// The shader references of a model's subtree: its own vertex shader, the vertex and fragment
// shaders of its children, the vertex shaders of its advanced objects, and below every child
// model (whose own vertex shader counts at its level).
template <class Rule>
void RemapShaders(CModel &model, const Rule &rule, bool followLinks)
{
    LinkFollower<Rule> links(rule);
    RemapVisitor<Rule> visitor(rule, followLinks ? &links : nullptr);
    visitor.VisitOwn(model.VertexShaderProperty(), &model);
    for (ObjectCore *child : model.List(ModelList::Children)) {
        if (CModel *childModel = child->GetTypeCodeValue() == TC_MODEL ? ModelOfObject(child) : nullptr)
            RemapShaders(*childModel, rule.Deeper(), followLinks);
        else
            visitor.Visit(child, kShaders);
    }
    for (ObjectCore *object : model.List(ModelList::AdvancedObjects))
        visitor.Visit(object, kVertexShaders);
}

} // namespace

void CModel::RemapTexturesAfterRemoval(int32_t removed)
{
    RemapTextures(*this, RemovalRule{removed}, true);
}

void CModel::RemapTexturesAfterMove(int32_t from, int32_t to)
{
    RemapTextures(*this, MoveRule{from, to}, false);
}

void CModel::RemapShadersAfterRemoval(int32_t removed)
{
    RemapShaders(*this, RemovalRule{removed}, true);
}

void CModel::RemapShadersAfterMove(int32_t from, int32_t to)
{
    RemapShaders(*this, MoveRule{from, to}, false);
}

void CModel::RedirectTextures(int32_t from, int32_t to)
{
    RemapTextures(*this, RedirectRule{from, to}, true);
}

void CModel::RedirectShaders(int32_t from, int32_t to)
{
    RemapShaders(*this, RedirectRule{from, to}, true);
}
