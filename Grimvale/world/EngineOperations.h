// Engine operations that older engine libraries lack, bound by name at run time: model export
// and the texture and shader optimisers. Without them export falls back to the model's own file
// (resources of its ancestors are not carried along) and the optimisers do nothing.
#pragma once

#include <Fluvia32.h>
#include <KavroEngine/KavroModel.h>

HRESULT ExportModelToStream(IModel *model, IStdStream *target);
HRESULT OptimizeModelTextures(IModel *root);
HRESULT OptimizeModelShaders(IModel *root);
