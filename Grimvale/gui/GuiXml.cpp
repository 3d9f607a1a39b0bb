// Attribute conversions, the DOM document, and the layout reader and writer.
#include "GuiCore.h"

#include <Common.h>
#include <Helpers.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

// Class ids that CreateDOMDocument tries in array order. The first one that yields a document is
// used, so earlier entries take precedence over later ones.
constexpr CLSID kDomClasses[] = {
    {0x88D96A05, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}},   // 6.0
    {0x88D969C0, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}},   // 4.0
    {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}},   // 3.0
    {0xF5078F1B, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}},   // 2.6
    {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}},   // any version
    {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}},
};
// Interface ids passed to CoCreateInstance and QueryInterface when the DOM document, its node face
// and element faces are asked for.
constexpr IID kIID_IXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID kIID_IXMLDOMNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID kIID_IXMLDOMElement = {0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// A BSTR that frees itself.
class Bstr
{
public:
    explicit Bstr(const wchar_t *text) : m_b(SysAllocString(text)) {}
    explicit Bstr(const char *text)
    {
        // With a length of -1, the first call returns the wide size needed including the
        // terminator. For "abc" it returns 4.
        int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
        // SysAllocStringLen reserves room for n - 1 characters plus its own terminator. A failed
        // size query (n is 0) falls back to an empty string instead.
        m_b = n > 0 ? SysAllocStringLen(NULL, static_cast<UINT>(n - 1)) : SysAllocString(L"");
        // The second call fills all n wide characters, including the terminator. It is skipped
        // when allocation failed, and callers then see a NULL from get().
        if (m_b && n > 0)
            MultiByteToWideChar(CP_ACP, 0, text, -1, m_b, n);
    }
    ~Bstr() { SysFreeString(m_b); }
    // Copying would make two objects free the same BSTR in their destructors, so copies are not
    // allowed.
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;
    BSTR get() const { return m_b; }

private:
    BSTR m_b;
};

// The attribute's text when the DOM returns one.
bool ReadWide(IXMLDOMElement *element, const wchar_t *name, std::wstring &out)
{
    Bstr attribute(name);
    VARIANT value;
    VariantInit(&value);
    // On failure the variant is still VT_EMPTY from VariantInit, so there is nothing to clear
    // before returning.
    if (!element || !attribute.get() || FAILED(element->getAttribute(attribute.get(), &value)))
        return false;
    // Any result that is not a BSTR, such as the null variant the DOM gives for a missing
    // attribute, counts as absent and leaves out untouched.
    bool present = V_VT(&value) == VT_BSTR;
    if (present)
        out.assign(V_BSTR(&value) ? V_BSTR(&value) : L"");
    VariantClear(&value);
    return present;
}

// The variant stays owned by the caller. WriteText's BSTR is freed by its Bstr after this returns,
// not by setAttribute.
HRESULT Write(IXMLDOMElement *element, const wchar_t *name, VARIANT &value)
{
    Bstr attribute(name);
    if (!attribute.get())
        return E_OUTOFMEMORY;
    return element->setAttribute(attribute.get(), value);
}

} // namespace

// Copies until the terminator or dstSize - 1 characters, whichever comes first, mapping each
// character through NarrowChar, and always terminates. A NULL text gives "". With dstSize 4,
// "hello" becomes "hel".
char *CopyWideToNarrow(char *dst, size_t dstSize, const wchar_t *text)
{
    if (!dst || dstSize == 0)
        return dst;
    size_t i = 0;
    for (; text && text[i] && i < dstSize - 1; ++i)
        dst[i] = NarrowChar(text[i]);
    dst[i] = 0;
    return dst;
}

// Mirror of CopyWideToNarrow: the same bound and termination, with each byte widened on its own
// through WidenChar and no multibyte decoding.
wchar_t *CopyNarrowToWide(wchar_t *dst, size_t dstSize, const char *text)
{
    if (!dst || dstSize == 0)
        return dst;
    size_t i = 0;
    for (; text && text[i] && i < dstSize - 1; ++i)
        dst[i] = WidenChar(text[i]);
    dst[i] = 0;
    return dst;
}

namespace gui {

// The buffer is one longer than the wide text, so every character fits; each wide character
// becomes one narrow one. When the attribute is absent, out keeps its previous value.
bool ReadText(IXMLDOMElement *element, const wchar_t *name, std_string &out)
{
    std::wstring wide;
    if (!ReadWide(element, name, wide))
        return false;
    std::string narrow(wide.size() + 1, '\0');
    CopyWideToNarrow(&narrow[0], narrow.size(), wide.c_str());
    out.Assign(narrow.c_str());
    return true;
}

// _wtof gives 0 for text that is not a number, so a malformed attribute still returns true and
// reads as 0.0.
bool ReadDouble(IXMLDOMElement *element, const wchar_t *name, double &out)
{
    std::wstring wide;
    if (!ReadWide(element, name, wide))
        return false;
    out = _wtof(wide.c_str());
    return true;
}

// Like ReadDouble, text that is not a number reads as 0 and still counts as present.
bool ReadLong(IXMLDOMElement *element, const wchar_t *name, int32_t &out)
{
    std::wstring wide;
    if (!ReadWide(element, name, wide))
        return false;
    out = static_cast<int32_t>(_wtol(wide.c_str()));
    return true;
}

// The text is parsed as base 16, the form WriteHex produces. "ff00ff00" becomes 0xFF00FF00, and
// unparsable text becomes 0.
bool ReadHex(IXMLDOMElement *element, const wchar_t *name, uint32_t &out)
{
    std::wstring wide;
    if (!ReadWide(element, name, wide))
        return false;
    out = static_cast<uint32_t>(wcstoul(wide.c_str(), NULL, 16));
    return true;
}

HRESULT WriteText(IXMLDOMElement *element, const wchar_t *name, const char *text)
{
    // The narrow text is converted through the ANSI code page by Bstr. A NULL text is written as
    // an empty attribute.
    Bstr wide(text ? text : "");
    if (!wide.get())
        return E_OUTOFMEMORY;
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BSTR;
    // The variant only borrows wide's BSTR. It is never passed to VariantClear, because wide frees
    // it when this function returns.
    V_BSTR(&value) = wide.get();
    return Write(element, name, value);
}

HRESULT WriteDouble(IXMLDOMElement *element, const wchar_t *name, double number)
{
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_R8;
    V_R8(&value) = number;
    return Write(element, name, value);
}

HRESULT WriteLong(IXMLDOMElement *element, const wchar_t *name, int32_t number)
{
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = number;
    return Write(element, name, value);
}

// Lowercase hex with no prefix, which ReadHex parses back. At most 8 digits plus the terminator
// fit in 16 bytes, so 0xFF00FF00 becomes "ff00ff00".
HRESULT WriteHex(IXMLDOMElement *element, const wchar_t *name, uint32_t number)
{
    char text[16];
    snprintf(text, sizeof(text), "%x", number);
    return WriteText(element, name, text);
}

// The return value is the full length whatever the buffer size, so a caller can compare it with
// size to tell whether the copy was cut short.
int32_t CopyName(const std_string &name, char *buffer, uint32_t size)
{
    if (buffer && size)
        StringCopy(buffer, size, name.c_str());
    return static_cast<int32_t>(name.GetLength());
}

// The copy limit is the count when that is smaller than size (a count of 0 still passes 1), and
// size otherwise. The return value is GetCount, not GetLength.
int32_t CopyCounted(const std_string &name, char *buffer, uint32_t size)
{
    uint32_t count = name.GetCount();
    if (buffer && size)
        StringCopy(buffer, count < size ? (count ? count : 1) : size, name.c_str());
    return static_cast<int32_t>(count);
}

// Red is in the low byte, then green, then blue, with alpha on top, which is the same order Colour
// sends to OpenGL. The average truncates: r 30, g 60, b 91 gives 60, and alpha is kept.
uint32_t Grey(uint32_t colour)
{
    uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    uint32_t grey = (r + g + b) / 3;
    return (colour & 0xFF000000u) | grey << 16 | grey << 8 | grey;
}

void Colour(uint32_t colour)
{
    // The bytes go lowest first as red, green, blue, alpha, which is the order glColor4ubv
    // expects.
    const GLubyte rgba[4] = {static_cast<GLubyte>(colour), static_cast<GLubyte>(colour >> 8),
                             static_cast<GLubyte>(colour >> 16), static_cast<GLubyte>(colour >> 24)};
    glColor4ubv(rgba);
}

namespace {

// A member pointer lets one loop read and write every LONG field of the LOGFONTA.
struct LongField
{
    const wchar_t *name;
    LONG LOGFONTA::*field;
};
struct ByteField
{
    const wchar_t *name;
    BYTE LOGFONTA::*field;
};
// One table drives both ReadFontAttributes and WriteFontAttributes, so the attribute names used
// for saving and loading cannot drift apart.
const LongField kLongFields[] = {
    {L"font_logfont_height", &LOGFONTA::lfHeight},   {L"font_logfont_width", &LOGFONTA::lfWidth},
    {L"font_logfont_escapement", &LOGFONTA::lfEscapement}, {L"font_logfont_orientation", &LOGFONTA::lfOrientation},
    {L"font_logfont_weight", &LOGFONTA::lfWeight},
};
// These BYTE fields are stored as decimal numbers, just like the LONG ones.
const ByteField kByteFields[] = {
    {L"font_logfont_italic", &LOGFONTA::lfItalic},
    {L"font_logfont_underline", &LOGFONTA::lfUnderline},
    {L"font_logfont_strikeout", &LOGFONTA::lfStrikeOut},
    {L"font_logfont_charset", &LOGFONTA::lfCharSet},
    {L"font_logfont_outprecision", &LOGFONTA::lfOutPrecision},
    {L"font_logfont_clipprecision", &LOGFONTA::lfClipPrecision},
    {L"font_logfont_quality", &LOGFONTA::lfQuality},
    {L"font_logfont_pitchandfamily", &LOGFONTA::lfPitchAndFamily},
};
struct HexField
{
    const wchar_t *name;
    uint32_t OPENGLFONT::*field;
};
// The colours are stored as hex text through ReadHex and WriteHex.
const HexField kColourFields[] = {
    {L"font_color", &OPENGLFONT::color},
    {L"font_bkcolor", &OPENGLFONT::bkcolor},
    {L"font_bottomcolor", &OPENGLFONT::bottomcolor},
    {L"font_bkbottomcolor", &OPENGLFONT::bkbottomcolor},
};

} // namespace

// Each attribute that is present overwrites its field, and a missing one leaves the caller's value
// in place. Callers therefore preload the font, for example with InitDefaultFont.
void ReadFontAttributes(IXMLDOMElement *element, OPENGLFONT &font, std_string &fontResource)
{
    int32_t value;
    uint32_t hex;
    for (const LongField &f : kLongFields)
        if (ReadLong(element, f.name, value))
            font.logfont.*f.field = value;
    for (const ByteField &f : kByteFields)
        if (ReadLong(element, f.name, value))
            font.logfont.*f.field = static_cast<BYTE>(value);
    std_string face;
    ReadText(element, L"font_logfont_facename", face);   // always assigned: empty when missing
    // The copy is bounded by LF_FACESIZE, the size of lfFaceName.
    StringCopy(font.logfont.lfFaceName, LF_FACESIZE, face.c_str());
    for (const HexField &f : kColourFields)
        if (ReadHex(element, f.name, hex))
            font.*f.field = hex;
    if (ReadHex(element, L"font_shadedcolors", hex))
        font.shadedcolors = static_cast<int>(hex);
    if (ReadLong(element, L"font_bkmode", value))
        font.bkmode = value;
    if (ReadLong(element, L"font_unicoderangefirst", value))
        font.unicoderangefirst = static_cast<uint16_t>(value);
    if (ReadLong(element, L"font_unicoderangelast", value))
        font.unicoderangelast = static_cast<uint16_t>(value);
    if (ReadLong(element, L"font_sizeable", value))
        font.sizeable = value;
    // A missing fontresource attribute leaves the caller's name unchanged.
    ReadText(element, L"fontresource", fontResource);
}

// Writes the same attributes in the same order that ReadFontAttributes reads them. It stops at the
// first failure and returns that HRESULT, leaving the attributes already written on the element.
HRESULT WriteFontAttributes(IXMLDOMElement *element, const OPENGLFONT &font, const std_string &fontResource)
{
    HRESULT hr = S_OK;
    for (const LongField &f : kLongFields)
        if (FAILED(hr = WriteLong(element, f.name, font.logfont.*f.field)))
            return hr;
    for (const ByteField &f : kByteFields)
        if (FAILED(hr = WriteLong(element, f.name, font.logfont.*f.field)))
            return hr;
    // The buffer is one byte larger than lfFaceName.
    char face[LF_FACESIZE + 1];
    StringCopy(face, sizeof(face), font.logfont.lfFaceName);
    if (FAILED(hr = WriteText(element, L"font_logfont_facename", face)))
        return hr;
    for (const HexField &f : kColourFields)
        if (FAILED(hr = WriteHex(element, f.name, font.*f.field)))
            return hr;
    // The || chain short-circuits, so hr holds the first failing write and the writes after it are
    // skipped.
    if (FAILED(hr = WriteHex(element, L"font_shadedcolors", static_cast<uint32_t>(font.shadedcolors))) ||
        FAILED(hr = WriteLong(element, L"font_bkmode", font.bkmode)) ||
        FAILED(hr = WriteLong(element, L"font_unicoderangefirst", font.unicoderangefirst)) ||
        FAILED(hr = WriteLong(element, L"font_unicoderangelast", font.unicoderangelast)) ||
        FAILED(hr = WriteLong(element, L"font_sizeable", font.sizeable)))
        return hr;
    return WriteText(element, L"fontresource", fontResource.c_str());
}

} // namespace gui

// ---- The DOM document --------------------------------------------------------------------------

HRESULT CreateDOMDocument(IXMLDOMDocument **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    // CoInitialize returns S_FALSE when COM is already initialised on this thread, and that is
    // accepted as well.
    HRESULT hr = CoInitialize(NULL);
    if (hr != S_OK && hr != S_FALSE) {
        ShowMessage("Failed to initialize COM");
        return hr;
    }
    for (const CLSID &clsid : kDomClasses) {
        hr = CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, kIID_IXMLDOMDocument, reinterpret_cast<void **>(out));
        if (SUCCEEDED(hr) && *out)
            return S_OK;
        *out = NULL;
    }
    ShowMessage("Failed to create DOMDocument");
    // E_FAIL covers the case where the last attempt reported success but returned no pointer.
    return FAILED(hr) ? hr : E_FAIL;
}

// ---- Reading -----------------------------------------------------------------------------------

uint32_t ClassFlagOf(const char *className);   // GuiFactory.cpp

// Walks the DOM subtree recursively. A node that is not an element, such as the document itself,
// creates nothing but its children are still visited, with a NULL parent. Every created object
// writes out after its children have been handled, so the outermost one wins. For document → A →
// (resource R, control B), R and then B write it, and A writes last.
void LoadControlFromXML(IOpenGLControl *parent, IXMLDOMNode *node, IOpenGLControlsBase **out)
{
    if (!node)
        return;
    IXMLDOMElement *element = NULL;
    IOpenGLControlsBase *object = NULL;
    // QueryInterface fails for text, comment and document nodes, which are then only walked.
    bool isElement = SUCCEEDED(node->QueryInterface(kIID_IXMLDOMElement, reinterpret_cast<void **>(&element))) && element;
    if (isElement) {
        std_string className;
        gui::ReadText(element, L"classname", className);
        // The object's class comes only from the classname attribute, not from the tag name, so
        // the "control" and "resource" tags written by SaveControlToXML are not read back.
        uint32_t flag = ClassFlagOf(className.c_str());
        if (flag == 0)
            ShowMessage("Unknown GUI class \"%s\": the element and its children are not loaded", className.c_str());
        else if (!parent)
            CreateOpenGLControl(flag, &object);
        else if (flag & (OGT_BINARYRESOURCE | OGT_COMPRESSEDBINARYRESOURCE))
            object = parent->CreateResource(flag);
        else
            object = parent->CreateControl(flag);
        // The object loads its own attributes before any of its children are created.
        if (object)
            object->LoadFromXML(element);
        // Only the element face is released here; the node itself still belongs to the caller.
        element->Release();
        // An element that made nothing, or a resource, cannot hold children: its subtree is skipped.
        if (!object || !(object->GetFlags() & OGT_CONTROL)) {
            if (object && out)
                *out = object;
            return;
        }
    }
    // Children of a control get its IOpenGLControl face as their parent. Children of a node that
    // made no object get NULL.
    IOpenGLControl *childParent = object ? ControlCoreOf(object)->SelfControl() : NULL;
    IXMLDOMNodeList *children = NULL;
    if (SUCCEEDED(node->get_childNodes(&children)) && children) {
        long length = 0;
        // If get_length fails, length stays 0 and no children are loaded.
        children->get_length(&length);
        for (long i = 0; i < length; ++i) {
            IXMLDOMNode *child = NULL;
            if (SUCCEEDED(children->get_item(i, &child)) && child) {
                LoadControlFromXML(childParent, child, out);
                child->Release();
            }
        }
        children->Release();
    }
    if (object && out)
        *out = object;
}

static void LoadDocument(IXMLDOMDocument *document, bool loaded, IOpenGLControl **out)
{
    if (!loaded || !out)
        return;
    IOpenGLControlsBase *root = NULL;
    // The document is passed as the starting node, so its root element is created with no parent.
    LoadControlFromXML(NULL, document, &root);
    if (!root)
        return;
    // out is written only when the root has a control core.
    ControlCore *core = ControlCoreOf(root);
    if (core)
        *out = core->SelfControl();
    else
        root->Release();   // a lone resource is no tree
}

void LoadControlsFromString(const char *text, IOpenGLControl **out)
{
    IXMLDOMDocument *document = NULL;
    if (!text || FAILED(CreateDOMDocument(&document)))
        return;
    size_t length = strlen(text);
    // SysAllocStringLen adds room for a terminator, which is why length + 1 is the destination
    // size passed below.
    BSTR wide = SysAllocStringLen(NULL, static_cast<UINT>(length));
    if (wide) {
        CopyNarrowToWide(wide, length + 1, text);
        VARIANT_BOOL ok = VARIANT_FALSE;
        HRESULT hr = document->loadXML(wide, &ok);
        // Both the HRESULT and the flag must report success. Otherwise out is left untouched.
        LoadDocument(document, hr == S_OK && ok == VARIANT_TRUE, out);
        SysFreeString(wide);
    }
    document->Release();
}

void LoadControlsFromFile(const char *path, IOpenGLControl **out)
{
    IXMLDOMDocument *document = NULL;
    if (!path || FAILED(CreateDOMDocument(&document)))
        return;
    Bstr widePath(path);
    VARIANT source;
    VariantInit(&source);
    V_VT(&source) = VT_BSTR;
    V_BSTR(&source) = widePath.get();
    // A synchronous load finishes before load returns, so ok reflects the real parse result.
    document->put_async(VARIANT_FALSE);
    VARIANT_BOOL ok = VARIANT_FALSE;
    // If the path could not be converted, no load is attempted.
    HRESULT hr = widePath.get() ? document->load(source, &ok) : E_OUTOFMEMORY;
    LoadDocument(document, hr == S_OK && ok == VARIANT_TRUE, out);
    document->Release();
}

// ---- Writing -----------------------------------------------------------------------------------

HRESULT SaveControlToXML(IOpenGLControlsBase *object, IXMLDOMDocument *document, IXMLDOMNode *parentNode)
{
    if (!object || !document || !parentNode)
        return E_POINTER;
    ObjectCore *core = CoreOf(object);
    bool isControl = (object->GetFlags() & OGT_CONTROL) != 0;
    // Only the control flag decides the tag. The loader ignores tags and reads classname.
    Bstr tag(isControl ? L"control" : L"resource");
    IXMLDOMElement *element = NULL;
    HRESULT hr = document->createElement(tag.get(), &element);
    if (FAILED(hr) || !element)
        return FAILED(hr) ? hr : E_FAIL;
    IXMLDOMNode *added = NULL;
    // The element is attached before its attributes are set. The returned node is released at once
    // because element still holds a reference.
    hr = parentNode->appendChild(element, &added);
    if (added)
        added->Release();
    if (SUCCEEDED(hr))
        hr = gui::WriteText(element, L"classname", core ? core->m_sClassName.c_str() : "");
    if (SUCCEEDED(hr))
        hr = object->SaveToXML(element);
    // Children are written before resources, each in list order, and the first failure stops
    // everything after it.
    if (SUCCEEDED(hr) && isControl) {
        ControlCore *control = ControlCoreOf(object);
        for (uint32_t i = 0; SUCCEEDED(hr) && i < control->m_vChildren.GetCount(); ++i)
            hr = SaveControlToXML(control->m_vChildren[i], document, element);
        for (uint32_t i = 0; SUCCEEDED(hr) && i < control->m_vResources.GetCount(); ++i)
            hr = SaveControlToXML(control->m_vResources[i], document, element);
    }
    element->Release();
    return hr;
}

// One tag per line, indented with a tab per nesting level. Quoted attribute values are copied as
// they are, so that a '<' or '>' inside a value never breaks it.
static std::string IndentLayout(const std::string &text)
{
    std::string out;
    // depth is the number of open tags, which is also the number of tabs placed before the next
    // tag.
    int depth = 0;
    bool inTag = false, inQuote = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuote) {
            out += c;
            inQuote = c != '"';
            continue;
        }
        if (c == '<') {
            // A closing tag lowers the depth before indenting, so it lines up with its opening
            // tag.
            bool closing = i + 1 < text.size() && text[i + 1] == '/';
            if (closing)
                --depth;
            if (depth > 0)
                out.append(static_cast<size_t>(depth), '\t');
            if (!closing)
                ++depth;
            inTag = true;
            out += c;
        } else if (c == '>') {
            // A self-closing "/>" undoes the increase made at its '<'. "<a><b/></a>" becomes
            // "<a>", then a tab and "<b/>", then "</a>", each on its own line.
            if (i > 0 && text[i - 1] == '/')
                --depth;
            out += c;
            out += '\n';
            inTag = false;
        } else {
            // A quote starts quoted text only inside a tag. A '"' in text between tags is copied
            // without effect.
            inQuote = inTag && c == '"';
            out += c;
        }
    }
    return out;
}

HRESULT SaveControlsToFile(IOpenGLControl *root, const char *path)
{
    if (!root || !path)
        return E_POINTER;
    IXMLDOMDocument *document = NULL;
    HRESULT hr = CreateDOMDocument(&document);
    if (FAILED(hr))
        return hr;
    // The DOM writes a scratch file; the layout replaces the target only when all went well, so a
    // failure leaves the old file intact.
    std::string domFile = std::string(path) + ".dom.tmp", indented = std::string(path) + ".tmp";
    IXMLDOMNode *documentNode = NULL;
    // The root element is appended to the document node itself, so it becomes the document
    // element.
    hr = document->QueryInterface(kIID_IXMLDOMNode, reinterpret_cast<void **>(&documentNode));
    if (SUCCEEDED(hr)) {
        hr = SaveControlToXML(root, document, documentNode);
        documentNode->Release();
    }
    if (SUCCEEDED(hr)) {
        Bstr wide(domFile.c_str());
        VARIANT target;
        VariantInit(&target);
        V_VT(&target) = VT_BSTR;
        V_BSTR(&target) = wide.get();
        hr = document->save(target);
    }
    // The document is released before the scratch file is read back.
    document->Release();
    std::string text;
    if (SUCCEEDED(hr)) {
        FILE *in = fopen(domFile.c_str(), "rb");
        if (!in)
            hr = E_FAIL;
        else {
            char chunk[65536];
            size_t n;
            while ((n = fread(chunk, 1, sizeof(chunk), in)) > 0)
                text.append(chunk, n);
            fclose(in);
            // Line ends of the DOM's own come back through the text-mode write.
            std::string plain;
            // Turning "\r\n" into "\n" lets the text-mode write restore a single "\r\n" instead of
            // producing "\r\r\n".
            for (char c : text)
                if (c != '\r')
                    plain += c;
            text.swap(plain);
        }
    }
    // The scratch file is removed whether or not reading it succeeded.
    DeleteFileA(domFile.c_str());
    if (SUCCEEDED(hr)) {
        std::string layout = IndentLayout(text);
        FILE *outFile = fopen(indented.c_str(), "w");
        bool written = outFile && fwrite(layout.data(), 1, layout.size(), outFile) == layout.size();
        // Buffered data is flushed at fclose, so a failure there also counts as a failed write.
        if (outFile && fclose(outFile) != 0)
            written = false;
        // The finished file is moved over the target, replacing it, and with write-through the
        // move has reached the disk before the call returns. On any failure the temporary file is
        // deleted and the old file is left untouched.
        if (!written || !MoveFileExA(indented.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DeleteFileA(indented.c_str());
            hr = E_FAIL;
        }
    }
    return hr;
}
