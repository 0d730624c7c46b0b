// Logger definition files and the formulas in them, fed any bytes. An input whose first
// line is "#expr" is one formula over x, a, b and "[c d]"; anything else is a definition
// file: what loads is decoded from the input's own bytes through every conversion, and the
// derived parameters evaluated. Every value is finite or none.
#include "FuzzCommon.h"
#include "LoggerDefs.h"

#include <cmath>

namespace {

void CheckValue(double v)
{
    if (std::isinf(v)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit<QCoreApplication>();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("#expr\n")) {
        double x = 3, a = -1, b = 0, c = 1e300;
        TExpression e;
        e.Compile(QString::fromUtf8(bytes.mid(6)), [&](const QString& n) -> const double* {
            if (n == QLatin1String("x")) return &x;
            if (n == QLatin1String("a")) return &a;
            if (n == QLatin1String("b")) return &b;
            if (n == QLatin1String("c d")) return &c;
            return nullptr;
        });
        if (!e.Ok() && e.Error().Message.isEmpty()) __builtin_trap();
        if (e.Error().Position > e.Text().size()) __builtin_trap();
        CheckValue(e.Value());
        return 0;
    }
    TLoggerDefsLoad load = ReadLoggerDefs(bytes);
    if (!load.Defs) return 0;
    TLoggerDefs& defs = *load.Defs;
    uint8_t raw[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < std::min<size_t>(4, size); ++i)
        raw[i] = data[size - 1 - i];
    for (size_t p = 0; p < defs.Params.size(); ++p) {
        TDefParam& param = defs.Params[p];
        if (param.Conversions.empty() || !param.Conversions[0].Formula) __builtin_trap();
        for (size_t k = 0; k < param.Conversions.size(); ++k) {
            TDefConversion& conv = param.Conversions[k];
            if (param.Kind == TDefKind::Derived) {
                CheckValue(conv.Formula->Expr.Value());
                continue;
            }
            for (const TDefAddress& a : param.Addresses) {
                if (a.Address > 0xFFFFFF || a.Length < 1 || a.Length > 4) __builtin_trap();
                const double v = conv.Formula->Eval(DecodeDefValue(conv, raw, a.Length));
                CheckValue(v);
                *defs.Slots->Slot(int(p), int(k)) = v;
            }
        }
    }
    return 0;
}
