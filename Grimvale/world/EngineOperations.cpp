/*
 * Binds model export and the texture and shader optimisers by name from the engine library when
 * called. Export falls back to the model's own SaveModel when the procedure is absent, and an
 * absent optimiser is skipped with S_FALSE.
 */
#include "EngineOperations.h"

#include <KavroEngine/KavroOperations.h>

namespace {

FARPROC EngineProcedure(const char *name)
{
    // GetModuleHandleA only finds the library if it is already loaded; it neither loads it nor
    // adds a reference.
    HMODULE engine = GetModuleHandleA("KavroEngine32.dll");
    return engine ? GetProcAddress(engine, name) : nullptr;
}

typedef HRESULT(WINAPI *ExportProc)(IModel *, IStdStream *);
typedef HRESULT(WINAPI *OptimizeProc)(IModel *, OptimizeProgressProc, void *, int *);

HRESULT Optimize(const char *name, IModel *root)
{
    static_assert(sizeof(FARPROC) == sizeof(OptimizeProc), "procedure pointers");
    OptimizeProc optimize = reinterpret_cast<OptimizeProc>(reinterpret_cast<void *>(EngineProcedure(name)));
    return optimize ? optimize(root, nullptr, nullptr, nullptr) : S_FALSE;
}

} // namespace

HRESULT ExportModelToStream(IModel *model, IStdStream *target)
{
    if (!model || !target)
        return E_POINTER;
    ExportProc exportModel = reinterpret_cast<ExportProc>(reinterpret_cast<void *>(EngineProcedure("ExportModel")));
    if (exportModel)
        return exportModel(model, target);
    LONG size = 0;
    return model->SaveModel(target, &size);
}

HRESULT OptimizeModelTextures(IModel *root) { return Optimize("OptimizeTextures", root); }
HRESULT OptimizeModelShaders(IModel *root) { return Optimize("OptimizeShaders", root); }
