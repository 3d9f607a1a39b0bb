// VRML 2.0 import into meshes and models.
//
// Not a general VRML parser: the text is split into words, a fixed set of words is recognised,
// and lists are read straight from the text. Every Transform that holds further Transforms
// becomes a child model; every indexed face set becomes a mesh with the transform of its
// Transform, the material's diffuse colour and, when its shape names an image (url), a texture
// loaded from that file. At the end the import is scaled to fit the cube from -1 to 1.

#define KAVROENGINE_BUILD
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroOperations.h>

#include "Helpers.h"
#include "Pictures.h"
#include "SaveToFile.h"
#include "StreamApi.h"

#include <commdlg.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kavro {

// The smallest power of two 2^i >= n for i from 0 to 16; otherwise a message and 0.
DWORD GetTextureValidDimension(DWORD value)
{
    // For example, 300 gives 512, 256 stays 256 and 0 gives 1. Anything above 65536 gives the
    // message and 0, which LoadTexture treats as no texture.
    for (int i = 0; i <= 16; ++i)
        if ((1u << i) >= value)
            return 1u << i;
    ShowMessage("GetTextureValidDimension() : dwValue out of range");
    return 0;
}

namespace {

const double kPi = 3.141592653589793;
const double kPiFloat = 3.1415927410125732; // pi as a float, as the angles of models and meshes use it
// The digits of one number are kept up to 98 characters; any further characters of that number are
// dropped.
const size_t kNumberChars = 99;
// Deeper nesting adds no further models: the meshes go into the deepest model made.
const size_t kMaxLevels = 128;
// The meshes of one import hold at most this many points, texture points and triangles per
// byte of text: a file that names its lists again and again cannot exhaust the memory.
const size_t kElementsPerByte = 16;
// A budget of zero marks it as spent: after the first overflow, every later mesh with any element
// is left out without a further warning.
const size_t kNoBudget = 0;

// The order of these values matters. ReadList accepts only FIELD_POINTS to FIELD_TEXCOORD_INDEX,
// and m_Set is sized to be indexed by the fields up to FIELD_ROTATION.
enum Field {
    FIELD_NONE = 0,
    FIELD_TRANSLATION = 1,
    FIELD_SCALE = 2,
    FIELD_SCALE_ORIENTATION = 3,
    FIELD_ROTATION = 4,
    FIELD_DIFFUSE = 5,
    FIELD_URL = 6,
    FIELD_CCW = 7,
    FIELD_SOLID = 8,
    FIELD_COORDINATE = 9,
    FIELD_TEXTURE_COORDINATE = 10,
    FIELD_POINTS = 11,
    FIELD_TEXTURE_POINTS = 12,
    FIELD_COORD_INDEX = 13,
    FIELD_TEXCOORD_INDEX = 14,
};

struct Triple
{
    // The three indices of one triangle, as read from a coordIndex or texCoordIndex list.
    int32_t v[3];
};

struct Level
{
    // Level 0 holds the caller's target, which the import does not own. Deeper levels hold a
    // QueryInterface reference that the pop in Run or the destructor releases.
    IModel *model;
    // Image name -> index in the model's texture list (-1: the texture could not be made).
    std::map<std::string, int> textures;
};

bool IsSeparator(wchar_t c)
{
    return c == '/' || c == '\\';
}

bool IsDelimiter(char c)
{
    // Only space and braces split words; line breaks became spaces in ReadFile. A "[" starts a
    // list only as a word of its own.
    return c == ' ' || c == '{' || c == '}';
}

// The text after the last slash or backslash; the whole name when it has none.
std::string LastComponent(const std::string &name)
{
    size_t at = name.find_last_of("/\\");
    // For example, "maps/wood.jpg" gives "wood.jpg".
    return at == std::string::npos ? name : name.substr(at + 1);
}

bool FileExists(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file name of the text: UTF-8 as VRML 2.0 writes it, else the system's ANSI code page.
std::wstring WideName(const std::string &name)
{
    for (UINT page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        // With MB_ERR_INVALID_CHARS, a name that is not valid UTF-8 fails the first pass and is
        // converted from the ANSI code page instead. An empty name fails both passes and gives an
        // empty string.
        const DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        int n = MultiByteToWideChar(page, flags, name.data(), static_cast<int>(name.size()), NULL, 0);
        if (n <= 0)
            continue;
        std::wstring wide(static_cast<size_t>(n), L'\0');
        if (MultiByteToWideChar(page, flags, name.data(), static_cast<int>(name.size()), &wide[0], n) == n)
            return wide;
    }
    return std::wstring();
}

class VrmlImport
{
public:
    VrmlImport(const wchar_t *path, IModel *target) : m_Path(path)
    {
        m_Levels.push_back(Level{target, {}});
        ResetTransform();
        // The directory of the file: cut after its last separator (trailing ones do not count)
        // or after a drive colon; a bare file name lies in the current directory.
        size_t end = m_Path.size();
        while (end > 0 && IsSeparator(m_Path[end - 1]))
            --end;
        size_t cut = end ? m_Path.find_last_of(L"/\\:", end - 1) : std::wstring::npos;
        // For example, "C:\scenes\a.wrl" gives "C:\scenes\", "C:a.wrl" gives "C:", and "a.wrl"
        // gives an empty directory.
        m_Directory = cut == std::wstring::npos ? std::wstring() : m_Path.substr(0, cut + 1);
    }

    ~VrmlImport()
    {
        // The loop starts at 1 because level 0 is the caller's target.
        for (size_t i = 1; i < m_Levels.size(); ++i)
            m_Levels[i].model->Release();
    }

    bool ReadFile()
    {
        IStdStream *stream = NULL;
        if (FAILED(CreateStreamW(&IID_IStdStream, &CLSID_StdFileStream, m_Path.c_str(), 0x40,
                                 reinterpret_cast<void **>(&stream))) ||
            !stream)
            return false;
        LONG size = 0, done = 0;
        bool ok = SUCCEEDED(stream->GetSize(&size)) && size >= 0;
        if (ok) {
            // The buffer holds one byte more than the file, for the terminating zero. The resize
            // trims it to what Read delivered, with the terminator right after.
            m_Text.assign(static_cast<size_t>(size) + 1, 0);
            ok = size == 0 || SUCCEEDED(stream->Read(&m_Text[0], size, &done));
            m_Text.resize(static_cast<size_t>(done) + 1);
            m_Text[done] = 0;
        }
        stream->Release();
        for (char &c : m_Text)
            if (c == '\n' || c == '\r')
                c = ' ';
        // The budget counts the terminator too: 1000 bytes of text give 1001 * 16 = 16016
        // elements.
        m_Budget = kElementsPerByte * m_Text.size();
        return ok;
    }

    void Run()
    {
        const size_t length = m_Text.size() - 1;
        std::string word;
        for (size_t i = 0; i < length; ++i) {
            const char c = m_Text[i];
            if (!IsDelimiter(c) && i + 1 < length) {
                word += c;
                continue;
            }
            // A delimiter or the last byte ends the word, an empty one too (two delimiters in a
            // row): it counts as the number 0 and can name the next Transform.
            m_Cursor = i;
            m_ResumeAt = 0;
            ProcessWord(word);
            // The word is kept in m_Previous, so after "DEF name Transform", OnTransform takes
            // "name" as the next node name.
            m_Previous.swap(word);
            word.clear();
            if (c == '{') {
                ++m_Depth;
            } else if (c == '}') {
                --m_Depth;
                // Level k is released once the brace depth drops below k. For example, a model
                // pushed as level 1 while the depth was 1 stays until a closing brace brings the
                // depth back to 0.
                if (m_Levels.size() > 1 && m_Depth < static_cast<int>(m_Levels.size()) - 1) {
                    m_Levels.back().model->Release();
                    m_Levels.pop_back();
                }
            }
            // The words of a list that was read are numbers of no further meaning: the walk
            // goes on with the word that holds its closing bracket.
            if (m_ResumeAt > i + 1)
                i = m_ResumeAt - 1;
        }
    }

    void FitIntoUnitCube()
    {
        // Only meshes directly in the target give the extent. Their vertices pass through the
        // mesh's scale and centre, with no rotation. Models are shrunk by the same factor without
        // being measured.
        double extent = 0;
        for (IMesh *mesh : m_TopMeshes) {
            VERTEX3D centre = Centre(mesh), scale = Scale(mesh);
            DWORD count = 0;
            mesh->GetVertexCount(&count);
            for (DWORD i = 0; i < count; ++i) {
                VERTEX3D v;
                if (FAILED(mesh->GetVertex(i, &v)))
                    continue;
                const double c[3] = {v.x * scale.x + centre.x, v.y * scale.y + centre.y, v.z * scale.z + centre.z};
                for (double x : c)
                    if (std::isfinite(x) && fabs(x) > extent)
                        extent = fabs(x);
            }
        }
        // With no finite nonzero coordinate, every object stays as it is; this also avoids
        // dividing by zero below.
        if (!(extent > 0))
            return;
        // For example, a largest coordinate of 50 gives f = 0.02. Scales and centres both shrink,
        // so the parts keep their relative positions.
        const double f = 1 / extent;
        for (IMesh *mesh : m_TopMeshes) {
            IVERTEX3DProperty *centre = nullptr;
            IVECTOR3DProperty *scale = nullptr;
            if (SUCCEEDED(mesh->GetCentre(&centre)) && centre)
                Multiply(centre, f);
            if (SUCCEEDED(mesh->GetScale(&scale)) && scale)
                Multiply(scale, f);
        }
        for (IModel *model : m_TopModels) {
            IVERTEX3DProperty *centre = nullptr;
            IVECTOR3DProperty *scales = nullptr;
            if (SUCCEEDED(model->GetCentre(&centre)) && centre)
                Multiply(centre, f);
            if (SUCCEEDED(model->GetScales(&scales)) && scales)
                Multiply(scales, f);
        }
    }

    void ReleaseResults()
    {
        // These calls drop the references kept for FitIntoUnitCube: one per top mesh from
        // MakeMesh, and the extra AddRef per top model from OnTransform.
        for (IMesh *mesh : m_TopMeshes)
            mesh->Release();
        for (IModel *model : m_TopModels)
            model->Release();
        m_TopMeshes.clear();
        m_TopModels.clear();
    }

private:
    template <class P>
    static void Multiply(P *property, double f)
    {
        IProperty *p = property;
        set_x(p, get_x(p) * f);
        set_y(p, get_y(p) * f);
        set_z(p, get_z(p) * f);
    }
    static VERTEX3D Centre(IMesh *mesh)
    {
        IVERTEX3DProperty *p = nullptr;
        // When the getter fails, the centre defaults to the origin; in Scale below, the scale
        // defaults to 1.
        VERTEX3D v(0, 0, 0);
        if (SUCCEEDED(mesh->GetCentre(&p)) && p)
            p->GetValue(&v);
        return v;
    }
    static VERTEX3D Scale(IMesh *mesh)
    {
        IVECTOR3DProperty *p = nullptr;
        VECTOR3D v(1, 1, 1);
        if (SUCCEEDED(mesh->GetScale(&p)) && p)
            p->GetValue(&v);
        return VERTEX3D(v.x, v.y, v.z);
    }

    void ResetTransform()
    {
        // This runs in the constructor and at every Transform word, so all fields, flags and lists
        // start again for each Transform.
        for (int i = 0; i < 3; ++i) {
            m_Translation[i] = 0;
            m_Scale[i] = 1;
        }
        m_ScaleOrientation[0] = 0, m_ScaleOrientation[1] = 1, m_ScaleOrientation[2] = 0, m_ScaleOrientation[3] = 0;
        m_Rotation[0] = 0, m_Rotation[1] = 1, m_Rotation[2] = 0, m_Rotation[3] = 0;
        // The default colour turns into 0xFFFFB24C in MakeMesh: 76 red, 178 green and 255 blue,
        // each truncated from value * 255.
        m_Diffuse[0] = 0.3, m_Diffuse[1] = 0.7, m_Diffuse[2] = 1.0;
        m_TextureName.clear();
        m_Ccw = m_Solid = false;
        m_CcwSet = m_SolidSet = false;
        for (bool &set : m_Set)
            set = false;
        m_Points.clear();
        m_TexturePoints.clear();
        m_Faces.clear();
        m_TextureFaces.clear();
        m_ReadSinceMesh = false;
    }

    void ProcessWord(const std::string &word)
    {
        static const struct
        {
            const char *name;
            int field, count;
        } kNumberFields[] = {
            {"translation", FIELD_TRANSLATION, 3},          {"scale", FIELD_SCALE, 3},
            {"scaleOrientation", FIELD_SCALE_ORIENTATION, 4}, {"rotation", FIELD_ROTATION, 4},
            {"diffuseColor", FIELD_DIFFUSE, 3},
        };
        // A keyword always takes over, even while numbers are still pending. Only a word that is
        // no keyword fills a pending component, the url name or a ccw or solid value.
        if (word == "Transform") {
            OnTransform();
            return;
        }
        for (const auto &f : kNumberFields)
            if (word == f.name) {
                m_Field = f.field;
                m_Pending = m_Total = f.count;
                return;
            }
        if (word == "url" || word == "ccw" || word == "solid") {
            m_Field = word == "url" ? FIELD_URL : word == "ccw" ? FIELD_CCW : FIELD_SOLID;
            m_Pending = 0;
            return;
        }
        if (m_Pending > 0) {
            // atof reads a word that is not a number, such as the empty word between two
            // delimiters, as 0.
            StoreNumber(atof(word.c_str()));
            return;
        }
        // Only the first url word since the last Transform is kept, and quotes are stripped only
        // when the word both starts and ends with one.
        if (m_Field == FIELD_URL && m_TextureName.empty()) {
            std::string name = word;
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            m_TextureName = name;
            m_Field = FIELD_NONE;
            return;
        }
        if ((m_Field == FIELD_CCW && !m_CcwSet) || (m_Field == FIELD_SOLID && !m_SolidSet)) {
            bool &value = m_Field == FIELD_CCW ? m_Ccw : m_Solid;
            (m_Field == FIELD_CCW ? m_CcwSet : m_SolidSet) = true;
            // Any word other than exactly "TRUE" gives false, and only the first value since the
            // last Transform counts.
            value = word == "TRUE";
            m_Field = FIELD_NONE;
            return;
        }
        if (word == "Coordinate")
            m_Field = FIELD_COORDINATE;
        else if (word == "TextureCoordinate")
            m_Field = FIELD_TEXTURE_COORDINATE;
        else if (word == "point") {
            // A "point" outside Coordinate or TextureCoordinate changes nothing.
            if (m_Field == FIELD_COORDINATE)
                m_Field = FIELD_POINTS;
            else if (m_Field == FIELD_TEXTURE_COORDINATE)
                m_Field = FIELD_TEXTURE_POINTS;
        } else if (word == "coordIndex")
            m_Field = FIELD_COORD_INDEX;
        else if (word == "texCoordIndex")
            m_Field = FIELD_TEXCOORD_INDEX;
        else if (word == "[") {
            ReadList();
            // A mesh is complete with faces and no image, or with texture indices (faces or
            // not); it is made once for the lists read since the last mesh.
            if (m_ReadSinceMesh && ((!m_Faces.empty() && m_TextureName.empty()) || !m_TextureFaces.empty()))
                MakeMesh();
        }
    }

    // The next component of the numeric field; the first complete value after a Transform wins.
    void StoreNumber(double value)
    {
        // For example, "translation 1 2 3" sets m_Total and m_Pending to 3, so the numbers land in
        // components 0, 1 and 2.
        const int component = m_Total - m_Pending;
        --m_Pending;
        switch (m_Field) {
        case FIELD_TRANSLATION:
        case FIELD_SCALE: {
            bool &set = m_Set[m_Field];
            if (!set) {
                (m_Field == FIELD_TRANSLATION ? m_Translation : m_Scale)[component] = value;
                // A field counts as set only after its last component. A second translation under
                // the same Transform is then ignored, while a first one cut short by another
                // keyword can still be overwritten.
                set = m_Pending == 0;
            }
            break;
        }
        case FIELD_SCALE_ORIENTATION:
        case FIELD_ROTATION: {
            bool &set = m_Set[m_Field];
            if (!set) {
                double *target = m_Field == FIELD_ROTATION ? m_Rotation : m_ScaleOrientation;
                // Only the scale orientation angle becomes degrees here. The rotation angle stays
                // in radians until OnTransform and MakeMesh convert it.
                target[component] = m_Field == FIELD_SCALE_ORIENTATION && component == 3 ? value * 180 / kPi : value;
                set = m_Pending == 0;
            }
            break;
        }
        case FIELD_DIFFUSE:
            // The diffuse colour has no set flag, so a later diffuseColor overwrites an earlier
            // one.
            m_Diffuse[component] = value;
            break;
        default:
            break;
        }
    }

    // Reads the list that follows the "[" word up to the next "]" or the end of the text, while
    // the array of the field is still empty.
    void ReadList()
    {
        const int field = m_Field;
        // A list after any other field, such as url, is left to the word walk.
        if (field < FIELD_POINTS || field > FIELD_TEXCOORD_INDEX)
            return;
        m_Field = FIELD_NONE;
        const bool points = field == FIELD_POINTS || field == FIELD_TEXTURE_POINTS;
        // An array already filled since the last Transform is kept. The walk then steps through
        // the list's words, which match no field.
        if ((field == FIELD_POINTS && !m_Points.empty()) || (field == FIELD_TEXTURE_POINTS && !m_TexturePoints.empty()) ||
            (field == FIELD_COORD_INDEX && !m_Faces.empty()) ||
            (field == FIELD_TEXCOORD_INDEX && !m_TextureFaces.empty()))
            return;
        const size_t length = m_Text.size() - 1;
        std::string number;
        std::vector<double> values;
        std::vector<int32_t> indices;
        size_t i = m_Cursor;
        for (; i < length; ++i) {
            const char c = m_Text[i];
            const bool end = c == ']';
            if (points) {
                // In point lists, digits, minus signs and dots form a number, and a space or the
                // bracket ends it. Other characters, such as commas, are passed over, so "[ 1 0 0,
                // 0 1 0 ]" gives (1,0,0) and (0,1,0).
                if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
                    if (number.size() < kNumberChars - 1)
                        number += c;
                } else if ((c == ' ' || end) && !number.empty()) {
                    AddPointValue(field, values, atof(number.c_str()));
                    number.clear();
                }
            } else {
                // In index lists, only digits form a number, and a comma or the bracket ends it.
                if (c >= '0' && c <= '9') {
                    if (number.size() < kNumberChars - 1)
                        number += c;
                } else if ((c == ',' || end) && !number.empty()) {
                    indices.push_back(static_cast<int32_t>(atol(number.c_str())));
                    number.clear();
                    if (indices.size() == 3) {
                        (field == FIELD_COORD_INDEX ? m_Faces : m_TextureFaces)
                            .push_back(Triple{{indices[0], indices[1], indices[2]}});
                        // For example, "0, 1, 2, -1, 3, 4, 5, -1]" stores (0,1,2), skips " -1,",
                        // stores (3,4,5), and then meets the bracket.
                        indices.clear();
                        // The face closes with " -1,": skip it, but not past the list's end.
                        if (c == ',')
                            for (int k = 0; k < 4 && i + 1 < length && m_Text[i + 1] != ']'; ++k)
                                ++i;
                    }
                }
            }
            if (end)
                break;
        }
        // A list never closed ends the text. The walk resumes at the start of the word that
        // holds the bracket.
        size_t resume = i;
        // For example, in "2 3]" the resume point moves back from the bracket to the 3, and the
        // walk reads "3]" as a word, so a brace right after the bracket is still counted. When i
        // equals length, resume stays there and the walk ends.
        while (i < length && resume > m_Cursor && !IsDelimiter(m_Text[resume - 1]))
            --resume;
        m_ResumeAt = resume;
        const bool read = field == FIELD_POINTS            ? !m_Points.empty()
                          : field == FIELD_TEXTURE_POINTS  ? !m_TexturePoints.empty()
                          : field == FIELD_COORD_INDEX     ? !m_Faces.empty()
                                                           : !m_TextureFaces.empty();
        // Once set, m_ReadSinceMesh stays true until MakeMesh clears it.
        m_ReadSinceMesh = m_ReadSinceMesh || read;
    }

    void AddPointValue(int field, std::vector<double> &values, double value)
    {
        values.push_back(value);
        // values is local to ReadList, so a trailing point with fewer than 3 numbers, or texture
        // point with fewer than 2, is dropped.
        if (field == FIELD_POINTS && values.size() == 3) {
            m_Points.push_back(VERTEX3D(values[0], values[1], values[2]));
            values.clear();
        } else if (field == FIELD_TEXTURE_POINTS && values.size() == 2) {
            m_TexturePoints.push_back(TEXCOORD(values[0], values[1]));
            values.clear();
        }
    }

    void OnTransform()
    {
        // A model is made only when the brace depth exceeds the deepest level, so a Transform at
        // depth 0 makes none and its meshes go straight into the target. The model takes the name
        // and fields gathered since the previous Transform word, those of the Transform enclosing
        // this one. A failed AddChild lets the next Transform try again.
        if (m_Depth > static_cast<int>(m_Levels.size()) - 1 && m_Levels.size() < kMaxLevels) {
            IRenderObject *child = nullptr;
            IModel *model = nullptr;
            if (SUCCEEDED(m_Levels.back().model->AddChild(TC_MODEL, &child)) && child &&
                SUCCEEDED(child->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model))) && model) {
                m_Levels.push_back(Level{model, {}});
                model->SetName(m_NodeName.c_str(), FALSE);
                IVERTEX3DProperty *centre = nullptr;
                IVECTOR3DProperty *scales = nullptr, *vector = nullptr;
                IDOUBLEProperty *angle = nullptr;
                if (SUCCEEDED(model->GetCentre(&centre)) && centre)
                    SetXYZ(centre, m_Translation);
                if (SUCCEEDED(model->GetScales(&scales)) && scales)
                    SetXYZ(scales, m_Scale);
                if (SUCCEEDED(model->GetVectors(0, &vector)) && vector)
                    SetXYZ(vector, m_Rotation);
                if (SUCCEEDED(model->GetAngles(0, &angle)) && angle)
                    set_double(angle, m_Rotation[3] * 180 / kPiFloat);
                // A model at level 2 is a direct child of the target. Its extra reference outlives
                // the pop of its level, so FitIntoUnitCube can still reach it.
                if (m_Levels.size() == 2) {
                    model->AddRef();
                    m_TopModels.push_back(model);
                }
            }
            if (child)
                child->Release();
        }
        m_NodeName = m_Previous;
        // The reset clears the fields and lists only after the model above has taken them.
        ResetTransform();
    }

    template <class P>
    static void SetXYZ(P *property, const double *v)
    {
        IProperty *p = property;
        set_x(p, v[0]);
        set_y(p, v[1]);
        set_z(p, v[2]);
    }

    static BYTE ColourByte(double value)
    {
        // Values are clamped to 0..255 and truncated: 0.5 gives 127, while negative values and NaN
        // give 0.
        double scaled = value * 255.0;
        if (!(scaled > 0))
            return 0;
        return scaled >= 255 ? 255 : static_cast<BYTE>(scaled);
    }

    void MakeMesh()
    {
        m_ReadSinceMesh = false;
        const size_t elements = m_Points.size() + m_TexturePoints.size() + m_Faces.size();
        // The count leaves out texture faces, and each mesh made takes its count off the budget of
        // the whole import.
        if (elements > m_Budget) {
            if (m_Budget != kNoBudget)
                Warn("\"" + m_NodeName + "\" and the meshes after it are left out: the file repeats its lists too often.");
            m_Budget = kNoBudget;
            m_Faces.clear();
            return;
        }
        m_Budget -= elements;
        Level &level = m_Levels.back();
        IRenderObject *child = nullptr;
        IMesh *mesh = nullptr;
        if (FAILED(level.model->AddChild(TC_MESH, &child)) || !child)
            return;
        // The QueryInterface reference from here is the one kept in m_TopMeshes or released at the
        // end of the method.
        child->QueryInterface(IID_IMesh, reinterpret_cast<void **>(&mesh));
        child->Release();
        if (!mesh)
            return;
        mesh->SetName(m_NodeName.c_str(), FALSE);

        IDOUBLEProperty *angle = nullptr;
        IVERTEX3DProperty *centre = nullptr;
        IVECTOR3DProperty *scale = nullptr, *vector = nullptr;
        ICOLORREFProperty *colour = nullptr;
        IDWORDProperty *cull = nullptr, *renderState = nullptr;
        IINTProperty *texture = nullptr;
        if (SUCCEEDED(mesh->GetAngle(&angle)) && angle)
            set_double(angle, m_Rotation[3] * 180 / kPiFloat);
        if (SUCCEEDED(mesh->GetCentre(&centre)) && centre)
            SetXYZ(centre, m_Translation);
        if (SUCCEEDED(mesh->GetColor(&colour)) && colour)
            set_color(colour, 0xFF000000u | (ColourByte(m_Diffuse[2]) << 16) | (ColourByte(m_Diffuse[1]) << 8) |
                                  ColourByte(m_Diffuse[0]));
        if (SUCCEEDED(mesh->GetCullMode(&cull)) && cull)
            set_dword(cull, m_Ccw ? 2 : 1);
        if (SUCCEEDED(mesh->GetScale(&scale)) && scale)
            SetXYZ(scale, m_Scale);

        int textureIndex = m_TextureName.empty() ? -1 : TextureFor(level);
        mesh->GetRenderState(&renderState);
        // A loaded texture selects one render state value; without one, solid chooses between two
        // others.
        if (textureIndex >= 0) {
            if (SUCCEEDED(mesh->GetTexture(&texture)) && texture)
                set_int(texture, textureIndex);
            if (renderState)
                set_dword(renderState, 4);
        } else if (renderState) {
            set_dword(renderState, m_Solid ? 3 : 2);
        }

        if (SUCCEEDED(mesh->GetVector(&vector)) && vector)
            SetXYZ(vector, m_Rotation);
        mesh->SetScaleOrientation(m_ScaleOrientation);
        if (!m_Points.empty())
            mesh->AddVertices(m_Points.data(), static_cast<DWORD>(m_Points.size()));
        if (!m_TexturePoints.empty())
            mesh->AddTexCoords(m_TexturePoints.data(), static_cast<DWORD>(m_TexturePoints.size()));
        AddTriangles(mesh);
        // Only the faces are cleared. Points, texture points and texture faces stay until the next
        // Transform, so a later coordIndex list under the same Transform uses the same points.
        m_Faces.clear();

        // References are kept only for meshes directly in the target, which FitIntoUnitCube
        // measures.
        if (m_Levels.size() == 1)
            m_TopMeshes.push_back(mesh);
        else
            mesh->Release();
    }

    // The face triples with their texture triples (missing ones name no coordinate). A face
    // naming a point the list does not have is left out; a texture index past the coordinates
    // names none.
    void AddTriangles(IMesh *mesh)
    {
        // vertices and coords grow together, three entries per face kept, as AddTriangles expects.
        std::vector<DWORD> vertices, coords;
        for (size_t t = 0; t < m_Faces.size(); ++t) {
            const Triple &face = m_Faces[t];
            bool valid = true;
            for (int32_t v : face.v)
                valid = valid && v >= 0 && static_cast<size_t>(v) < m_Points.size();
            // For example, with 4 points, the face (0,2,5) is left out.
            if (!valid)
                continue;
            for (int k = 0; k < 3; ++k) {
                vertices.push_back(static_cast<DWORD>(face.v[k]));
                // Texture faces pair with faces by their position t in the lists, not by the count
                // of faces kept.
                int32_t c = t < m_TextureFaces.size() ? m_TextureFaces[t].v[k] : -1;
                coords.push_back(c >= 0 && static_cast<size_t>(c) < m_TexturePoints.size() ? static_cast<DWORD>(c)
                                                                                          : MESH_NO_TEXCOORD);
            }
        }
        if (!vertices.empty())
            mesh->AddTriangles(vertices.data(), coords.data(), static_cast<DWORD>(vertices.size() / 3));
    }

    // The index of the texture of the current name in the level's model, loading it when the
    // level has not met the name yet; -1 without one.
    int TextureFor(Level &level)
    {
        // A failure is cached as -1 too, so a missing image is searched for and asked about once
        // per level.
        auto cached = level.textures.find(m_TextureName);
        if (cached != level.textures.end())
            return cached->second;
        const int index = LoadTexture(level.model);
        level.textures[m_TextureName] = index;
        return index;
    }

    std::wstring FindImage()
    {
        const std::string last = LastComponent(m_TextureName);
        // The name is tried as written, relative to the file's directory, and then only its last
        // component in that directory.
        std::wstring path = m_Directory + WideName(m_TextureName);
        if (FileExists(path))
            return path;
        path = m_Directory + WideName(last);
        if (FileExists(path))
            return path;
        // After a Cancel, no further dialogs appear for the rest of the import.
        if (!m_Ask)
            return std::wstring();
        std::string text = "\"" + m_NodeName + "\" texture file \"" + last + "\" not found. Do You want to select it from disk ?";
        HWND owner = GetThreadTopLevelWindow();
        // Cancel is the default answer: an unattended run asks no further.
        int answer = GrimvaleMessageBox(owner, text.c_str(), "Question", MB_YESNOCANCEL | MB_DEFBUTTON3);
        if (answer == IDCANCEL) {
            m_Ask = false;
            return std::wstring();
        }
        // No skips only this image; asking continues for later ones.
        if (answer != IDYES)
            return std::wstring();
        wchar_t file[MAX_PATH] = {};
        // The dialog opens with the image's last name component filled in.
        CopyStringW(file, WideName(last).c_str(), MAX_PATH);
        OPENFILENAMEW ofn = {};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = L"Picture Files\0*.bmp; *.gif; *.jpg\0All Files\0*.*\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrInitialDir = m_Directory.empty() ? NULL : m_Directory.c_str();
        ofn.Flags = OFN_LONGNAMES | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
        return GetOpenFileNameW(&ofn) ? std::wstring(file) : std::wstring();
    }

    int LoadTexture(IModel *model)
    {
        const std::wstring path = FindImage();
        if (path.empty())
            return -1;
        IPicture *picture = nullptr;
        int width = 0, height = 0;
        if (FAILED(LoadPictureFromFile(path.c_str(), &picture)) || !picture ||
            FAILED(GetPictureSize(picture, &width, &height)) || width <= 0 || height <= 0) {
            Warn("\"" + m_TextureName + "\" is no picture that can be read.");
            if (picture)
                picture->Release();
            return -1;
        }
        // For example, a 300 x 200 picture gets a 512 x 256 texture.
        const DWORD w = GetTextureValidDimension(static_cast<DWORD>(width));
        const DWORD h = GetTextureValidDimension(static_cast<DWORD>(height));
        IKavroEngineTexture *texture = nullptr;
        int index = -1;
        if (w && h &&
            SUCCEEDED(model->AddTexture(TC_TEXTURE_RGB24, w, h, picture, TEXTURESOURCE_PICTURE, &texture)) && texture) {
            // index stays -1 when GetChildIndex finds nothing. Only the local reference to the
            // texture is released here.
            model->GetChildIndex(reinterpret_cast<IKavroEngineObject *>(texture), &index);
            reinterpret_cast<IUnknown *>(texture)->Release();
        } else {
            Warn("no texture could be made of \"" + m_TextureName + "\".");
        }
        picture->Release();
        return index;
    }

    // Warnings are joined with line breaks into the single message of ReportWarnings.
    void Warn(const std::string &text) { m_Warnings += (m_Warnings.empty() ? "" : "\n") + text; }

public:
    // What went wrong on the way, in one message at the end of the import.
    void ReportWarnings()
    {
        if (!m_Warnings.empty())
            ShowMessage("VRML import:\n%s", m_Warnings.c_str());
    }

private:
    std::wstring m_Path, m_Directory;
    std::vector<char> m_Text;
    // m_Cursor is the delimiter position of the current word. m_ResumeAt is where Run continues
    // after a list, or 0.
    size_t m_Cursor = 0, m_ResumeAt = 0;
    bool m_ReadSinceMesh = false;
    // m_Budget holds the points, texture points and faces that meshes may still take, or kNoBudget
    // once spent.
    size_t m_Budget = 0;
    std::string m_Warnings;
    // m_Previous is the last word ended. m_NodeName names the models and meshes made until the
    // next Transform.
    std::string m_Previous, m_NodeName;
    int m_Depth = 0;
    // m_Field is the field the next words feed. m_Pending counts the numbers still expected, out
    // of m_Total.
    int m_Field = FIELD_NONE, m_Pending = 0, m_Total = 0;
    double m_Translation[3], m_Scale[3], m_ScaleOrientation[4], m_Rotation[4], m_Diffuse[3];
    std::string m_TextureName;
    bool m_Ccw = false, m_Solid = false, m_CcwSet = false, m_SolidSet = false;
    // Indexed by FIELD_TRANSLATION to FIELD_ROTATION; entry 0 is unused.
    bool m_Set[FIELD_ROTATION + 1] = {};
    std::vector<VERTEX3D> m_Points;
    std::vector<TEXCOORD> m_TexturePoints;
    std::vector<Triple> m_Faces, m_TextureFaces;
    // m_Ask is true until the user cancels a file question.
    bool m_Ask = true;
    std::vector<Level> m_Levels;
    std::vector<IMesh *> m_TopMeshes;
    std::vector<IModel *> m_TopModels;
};

} // namespace

} // namespace kavro

using namespace kavro;

extern "C" {

HRESULT WINAPI VRMLtoModelW(const wchar_t *path, IModel *model)
{
    if (!path || !model)
        return E_POINTER;
    // The constructor only stores the path and its directory; the file is read in ReadFile.
    // FitIntoUnitCube must run before ReleaseResults, because it uses the kept references.
    VrmlImport import(path, model);
    if (!import.ReadFile())
        return E_INVALIDARG;
    import.Run();
    import.FitIntoUnitCube();
    import.ReleaseResults();
    import.ReportWarnings();
    // Warnings do not change the result: a file that was read but only partly imported still gives
    // S_OK.
    return S_OK;
}

HRESULT WINAPI VRMLtoModelA(const char *path, IModel *model)
{
    if (!path || !model)
        return E_POINTER;
    WidePath wide(path);
    // A path that WidePath cannot convert gives E_INVALIDARG.
    return wide.Get() ? VRMLtoModelW(wide.Get(), model) : E_INVALIDARG;
}

} // extern "C"
