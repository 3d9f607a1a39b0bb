/*
 * Holds the fixed table of Cg built-in functions the compiler recognises. Each row gives the name,
 * how the arguments and result are typed, the argument count and the stage the function is limited
 * to. Texture lookups also carry the sampler type and the coordinate size. Intrinsics hands out
 * the table with its length, and FindIntrinsic searches it by name; the index it returns
 * identifies a built-in elsewhere.
 */
#include "Intrinsics.h"

namespace cgc {

namespace {

// Short aliases keep the rows readable: N fills the sampler column of every entry that is not a
// texture lookup.
const BaseType N = BaseType::Void;
// A marks entries usable in either stage.
const StageOnly A = StageOnly::Any;

// Row order is significant because a call's intrinsic index points into this array, so inserting
// or reordering rows changes which built-in an index means. Names are unique here, so
// FindIntrinsic's first-match rule never hides a row. The last column is the coordinate size of a
// texture lookup, e.g. 2 for tex2D.
const IntrinsicInfo kTable[] = {
    {"abs", IntrinsicKind::Gen, 1, A, N, 0},
    {"acos", IntrinsicKind::Gen, 1, A, N, 0},
    {"asin", IntrinsicKind::Gen, 1, A, N, 0},
    {"atan", IntrinsicKind::Gen, 1, A, N, 0},
    {"atan2", IntrinsicKind::Gen, 2, A, N, 0},
    {"ceil", IntrinsicKind::Gen, 1, A, N, 0},
    {"clamp", IntrinsicKind::Gen, 3, A, N, 0},
    {"cos", IntrinsicKind::Gen, 1, A, N, 0},
    {"degrees", IntrinsicKind::Gen, 1, A, N, 0},
    {"exp", IntrinsicKind::Gen, 1, A, N, 0},
    {"exp2", IntrinsicKind::Gen, 1, A, N, 0},
    {"faceforward", IntrinsicKind::Gen, 3, A, N, 0},
    {"floor", IntrinsicKind::Gen, 1, A, N, 0},
    {"fmod", IntrinsicKind::Gen, 2, A, N, 0},
    {"frac", IntrinsicKind::Gen, 1, A, N, 0},
    {"lerp", IntrinsicKind::Gen, 3, A, N, 0},
    {"log", IntrinsicKind::Gen, 1, A, N, 0},
    {"log2", IntrinsicKind::Gen, 1, A, N, 0},
    {"log10", IntrinsicKind::Gen, 1, A, N, 0},
    {"max", IntrinsicKind::Gen, 2, A, N, 0},
    {"min", IntrinsicKind::Gen, 2, A, N, 0},
    {"normalize", IntrinsicKind::Gen, 1, A, N, 0},
    {"pow", IntrinsicKind::Gen, 2, A, N, 0},
    {"radians", IntrinsicKind::Gen, 1, A, N, 0},
    {"reflect", IntrinsicKind::Gen, 2, A, N, 0},
    {"round", IntrinsicKind::Gen, 1, A, N, 0},
    {"rsqrt", IntrinsicKind::Gen, 1, A, N, 0},
    {"saturate", IntrinsicKind::Gen, 1, A, N, 0},
    {"sign", IntrinsicKind::Gen, 1, A, N, 0},
    {"sin", IntrinsicKind::Gen, 1, A, N, 0},
    {"smoothstep", IntrinsicKind::Gen, 3, A, N, 0},
    {"sqrt", IntrinsicKind::Gen, 1, A, N, 0},
    {"step", IntrinsicKind::Gen, 2, A, N, 0},
    {"tan", IntrinsicKind::Gen, 1, A, N, 0},
    {"ddx", IntrinsicKind::Gen, 1, StageOnly::Fragment, N, 0},
    {"ddy", IntrinsicKind::Gen, 1, StageOnly::Fragment, N, 0},
    {"fwidth", IntrinsicKind::Gen, 1, StageOnly::Fragment, N, 0},
    {"length", IntrinsicKind::Reduce, 1, A, N, 0},
    {"dot", IntrinsicKind::Reduce, 2, A, N, 0},
    {"distance", IntrinsicKind::Reduce, 2, A, N, 0},
    {"cross", IntrinsicKind::Cross, 2, A, N, 0},
    {"refract", IntrinsicKind::Refract, 3, A, N, 0},
    {"mul", IntrinsicKind::Mul, 2, A, N, 0},
    {"any", IntrinsicKind::AnyAll, 1, A, N, 0},
    {"all", IntrinsicKind::AnyAll, 1, A, N, 0},
    {"transpose", IntrinsicKind::Transpose, 1, A, N, 0},
    {"lit", IntrinsicKind::Lit, 3, A, N, 0},
    {"tex1D", IntrinsicKind::Texture, 2, A, BaseType::Sampler1D, 1},
    {"tex1Dproj", IntrinsicKind::Texture, 2, A, BaseType::Sampler1D, 0},
    {"tex2D", IntrinsicKind::Texture, 2, A, BaseType::Sampler2D, 2},
    {"tex2Dproj", IntrinsicKind::Texture, 2, A, BaseType::Sampler2D, 0},
    {"tex2Dbias", IntrinsicKind::Texture, 2, StageOnly::Fragment, BaseType::Sampler2D, 4},
    {"tex2Dlod", IntrinsicKind::Texture, 2, StageOnly::Vertex, BaseType::Sampler2D, 4},
    {"tex3D", IntrinsicKind::Texture, 2, A, BaseType::Sampler3D, 3},
    {"tex3Dproj", IntrinsicKind::Texture, 2, A, BaseType::Sampler3D, 4},
    {"texCUBE", IntrinsicKind::Texture, 2, A, BaseType::SamplerCube, 3},
};

} // namespace

const IntrinsicInfo *Intrinsics(int &count)
{
    // The length is computed from the array itself, so adding a row needs no other change.
    count = static_cast<int>(sizeof(kTable) / sizeof(kTable[0]));
    return kTable;
}

int FindIntrinsic(const std::string &name)
{
    int count = 0;
    const IntrinsicInfo *table = Intrinsics(count);
    // Linear scan comparing the std::string against each row's C string with operator==.
    for (int i = 0; i < count; ++i)
        if (name == table[i].name)
            return i;
    // -1 tells the caller the name is not a built-in, as for a user-defined function.
    return -1;
}

} // namespace cgc
