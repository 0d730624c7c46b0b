#include "DefInverse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct TRange {
    int64_t Min = 0, Max = 0;
    int Bytes = 1;
};

TRange RawRange(TDefStorage storage, int length)
{
    switch (storage) {
    case TDefStorage::Uint8:
        return {0, 0xFF, 1};
    case TDefStorage::Int8:
        return {-0x80, 0x7F, 1};
    case TDefStorage::Uint16:
        return {0, 0xFFFF, 2};
    case TDefStorage::Int16:
        return {-0x8000, 0x7FFF, 2};
    case TDefStorage::Uint32:
        return {0, 0xFFFFFFFFll, 4};
    case TDefStorage::Int32:
        return {-0x80000000ll, 0x7FFFFFFF, 4};
    case TDefStorage::Float:
        return {0, 0, 4};
    default: {
        const int n = std::clamp(length, 1, 4);
        return {0, (int64_t(1) << (8 * n)) - 1, n};
    }
    }
}

} // namespace

TDefInverse::TDefInverse(const TDefConversion& conversion, int length)
    : FConversion(conversion), FLength(std::clamp(length, 1, 4))
{
    if (!FConversion.Formula) return;
    TDefFormula& f = *FConversion.Formula;
    const double f0 = f.Eval(0), f1 = f.Eval(1);
    FA = f1 - f0;
    FB = f0;
    FLinear = std::isfinite(FA) && std::isfinite(FB) && FA != 0;
    for (const double x : {2.0, 3.0, 10.0, 100.0, 255.0, 1000.0, -7.0}) {
        if (!FLinear) break;
        const double y = f.Eval(x), expected = FA * x + FB;
        FLinear = std::isfinite(y) && std::abs(y - expected) <= 1e-9 * std::max(1.0, std::abs(y));
    }
    const TRange r = RawRange(FConversion.Storage, FLength);
    if (FLinear || FConversion.Storage == TDefStorage::Float || r.Max - r.Min > 0xFFFF) return;
    for (int64_t raw = r.Min; raw <= r.Max; ++raw) {
        const double y = f.Eval(double(raw));
        if (std::isfinite(y)) FTable.emplace_back(y, raw);
    }
    std::sort(FTable.begin(), FTable.end());
}

bool TDefInverse::Bytes(double value, uint8_t* out) const
{
    if (!std::isfinite(value) || !Ok()) return false;
    const TRange r = RawRange(FConversion.Storage, FLength);
    uint32_t bits = 0;
    if (FConversion.Storage == TDefStorage::Float) {
        if (!FLinear) return false;
        const float x = float((value - FB) / FA);
        if (!std::isfinite(x)) return false;
        std::memcpy(&bits, &x, sizeof bits);
    } else {
        int64_t raw = 0;
        if (FLinear) {
            const double x = std::nearbyint((value - FB) / FA);
            raw = int64_t(std::clamp(x, double(r.Min), double(r.Max)));
        } else {
            auto at = std::lower_bound(FTable.begin(), FTable.end(),
                                       std::make_pair(value, std::numeric_limits<int64_t>::min()));
            if (at == FTable.end() ||
                (at != FTable.begin() && value - std::prev(at)->first < at->first - value))
                --at;
            raw = at->second;
        }
        bits = uint32_t(raw);
    }
    // As the value is read: the first storage-size bytes, most significant first unless
    // little-endian; the rest of the address's bytes are zero.
    const int n = std::min(r.Bytes, FLength);
    std::fill(out, out + FLength, uint8_t(0));
    for (int i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(bits >> (8 * (n - 1 - i)));
        out[FConversion.LittleEndian ? n - 1 - i : i] = b;
    }
    return true;
}
