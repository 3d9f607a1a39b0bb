/*
 * Converts property values: FloatSafe keeps a double only if it is a normal value within float
 * range, the two truncations turn a double into 32-bit integers with a fixed result for
 * out-of-range input, and DecomposeLinkValue splits a link's typed value into the shared
 * LinkComponents fields by its type code.
 */
#include "Property.h"

#include <cmath>
#include <cstring>

namespace kavro {

double FloatSafe(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    uint32_t exponent = static_cast<uint32_t>(bits >> 52) & 0x7FF;
    // An exponent of 0 marks zero or a subnormal, and 0x7FF marks infinity or NaN; both give 0.0.
    if (exponent == 0 || exponent == 0x7FF)
        return 0.0;
    const double smallest = 1.1754943508222875e-38;
    const double largest = 3.4028234663852886e38;
    // The bounds are the smallest normal float and the largest float, so 1e-40 and 1e39 both give
    // 0.0.
    if ((value > -smallest && value < smallest) || value < -largest || value > largest)
        return 0.0;
    return value;
}

int32_t TruncateToInt32(double value)
{
    // The negated test also sends NaN to INT32_MIN, while -2147483648.7 is in range and truncates
    // to INT32_MIN.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t TruncateToUInt32(double value)
{
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;   // the 64-bit integer 0x8000000000000000 keeps 0 in its low word
    // Truncating through int64 wraps negatives, so -1.0 gives 4294967295.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

LinkComponents DecomposeLinkValue(TYPECODE typeCode, const void *value)
{
    LinkComponents c;
    c.typeCode = typeCode;
    // With no value, only typeCode is set and the other fields keep LinkComponents' defaults.
    if (!value)
        return c;
    auto xyz = [&](const auto *v) {
        c.x = v->x;
        c.y = v->y;
        c.z = v->z;
    };
    switch (typeCode) {
    case TC_BOOL:
    case TC_DWORD:
    case TC_INT:
        memcpy(&c.bits, value, sizeof(c.bits));
        break;
    case TC_DOUBLE:
        c.number = *static_cast<const double *>(value);
        break;
    case TC_COLORREF:
        c.color = *static_cast<const COLORREF *>(value);
        break;
    case TC_VERTEX3D:
        xyz(static_cast<const VERTEX3D *>(value));
        break;
    case TC_VECTOR3D:
        xyz(static_cast<const VECTOR3D *>(value));
        break;
    case TC_VERTEX3DC: {
        const VERTEX3DC *v = static_cast<const VERTEX3DC *>(value);
        xyz(v);
        c.color = v->color;
        break;
    }
    case TC_VERTEX3DT: {
        const VERTEX3DT *v = static_cast<const VERTEX3DT *>(value);
        xyz(v);
        c.u = v->u;
        c.v = v->v;
        break;
    }
    case TC_VERTEX3DCT: {
        const VERTEX3DCT *v = static_cast<const VERTEX3DCT *>(value);
        xyz(v);
        c.color = v->color;
        c.u = v->u;
        c.v = v->v;
        break;
    }
    case TC_TEXCOORD: {
        const TEXCOORD *v = static_cast<const TEXCOORD *>(value);
        c.u = v->u;
        c.v = v->v;
        break;
    }
    default:
        break;
    }
    return c;
}

} // namespace kavro
