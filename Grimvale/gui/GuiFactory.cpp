// The one factory of GUI objects, by type flag.
#include "GuiTemplates.h"

#include <cstring>

// Each list names the interfaces an object answers to, from its most derived interface down to
// IID_IUnknownEntry, and is given to the class template as a template argument; both resource
// classes below share the binary resource list.
inline constexpr IID IIDList_OpenGLBinaryResource[] = {IID_IOpenGLBinaryResource, IID_IOpenGLControlsBase, IID_IUnknownEntry};
inline constexpr IID IIDList_OpenGLFrame[] = {IID_IOpenGLFrame, IID_IOpenGLControl, IID_IOpenGLControlsBase, IID_IUnknownEntry};
inline constexpr IID IIDList_OpenGLPanel[] = {IID_IOpenGLPanel, IID_IOpenGLFrame, IID_IOpenGLControl,
                                              IID_IOpenGLControlsBase, IID_IUnknownEntry};
inline constexpr IID IIDList_OpenGLButton[] = {IID_IOpenGLButton, IID_IOpenGLPanel, IID_IOpenGLFrame, IID_IOpenGLControl,
                                               IID_IOpenGLControlsBase, IID_IUnknownEntry};
inline constexpr IID IIDList_OpenGLStatic[] = {IID_IOpenGLStatic, IID_IOpenGLButton, IID_IOpenGLPanel, IID_IOpenGLFrame,
                                               IID_IOpenGLControl, IID_IOpenGLControlsBase, IID_IUnknownEntry};
inline constexpr IID IIDList_OpenGLList[] = {IID_IOpenGLList, IID_IOpenGLControl, IID_IOpenGLControlsBase, IID_IUnknownEntry};
inline constexpr IID IIDList_OpenGLProgress[] = {IID_IOpenGLProgress, IID_IOpenGLPanel, IID_IOpenGLFrame,
                                                 IID_IOpenGLControl, IID_IOpenGLControlsBase, IID_IUnknownEntry};
inline constexpr IID IIDList_OpenGLSlider[] = {IID_IOpenGLSlider, IID_IOpenGLControl, IID_IOpenGLControlsBase, IID_IUnknownEntry};

namespace {

// Stores the table's class name on the new object, so every object made here carries the same name
// that ClassFlagOf maps back to its flag.
template <class T>
IOpenGLControlsBase *Make(const char *className)
{
    T *object = new T();
    object->m_sClassName.Assign(className);
    return object;
}

struct ClassEntry
{
    const char *name;
    uint32_t flag;
    IOpenGLControlsBase *(*make)(const char *);
};

// One row per creatable class: CreateOpenGLControl searches it by flag and ClassFlagOf by name.
// The compressed resource still answers as IOpenGLBinaryResource and differs only in its template,
// so code asking for a binary resource can receive either kind.
const ClassEntry kClasses[] = {
    {"COpenGLFrame", OGT_FRAME, Make<TOpenGLFrame<IOpenGLFrame, IIDList_OpenGLFrame>>},
    {"COpenGLPanel", OGT_PANEL, Make<TOpenGLPanel<IOpenGLPanel, IIDList_OpenGLPanel>>},
    {"COpenGLButton", OGT_BUTTON, Make<TOpenGLButton<IOpenGLButton, IIDList_OpenGLButton>>},
    {"COpenGLStatic", OGT_STATIC, Make<TOpenGLStatic<IOpenGLStatic, IIDList_OpenGLStatic>>},
    {"COpenGLList", OGT_LIST, Make<TOpenGLList<IOpenGLList, IIDList_OpenGLList>>},
    {"COpenGLProgress", OGT_PROGRESS, Make<TOpenGLProgress<IOpenGLProgress, IIDList_OpenGLProgress>>},
    {"COpenGLSlider", OGT_SLIDER, Make<TOpenGLSlider<IOpenGLSlider, IIDList_OpenGLSlider>>},
    {"COpenGLBinaryResource", OGT_BINARYRESOURCE,
     Make<TOpenGLBinaryResource<IOpenGLBinaryResource, IIDList_OpenGLBinaryResource>>},
    {"COpenGLCompressedBinaryResource", OGT_COMPRESSEDBINARYRESOURCE,
     Make<TOpenGLCompressedBinaryResource<IOpenGLBinaryResource, IIDList_OpenGLBinaryResource>>},
};

} // namespace

// *out is cleared first, so a flag that matches no row leaves the caller holding null instead of
// an old pointer; a null out does nothing.
void CreateOpenGLControl(uint32_t typeFlag, IOpenGLControlsBase **out)
{
    if (!out)
        return;
    *out = nullptr;
    for (const ClassEntry &entry : kClasses)
        if (entry.flag == typeFlag)
            *out = entry.make(entry.name);
}

// The type flag of a layout class name; 0 for none.
uint32_t ClassFlagOf(const char *className)
{
    // A null name is checked inside the loop, so it matches nothing and gives 0; for example,
    // "COpenGLPanel" gives OGT_PANEL, and an unknown name also gives 0.
    for (const ClassEntry &entry : kClasses)
        if (className && strcmp(entry.name, className) == 0)
            return entry.flag;
    return 0;
}
