#include "ExtendedSet.h"

#include "EcuConstData.h"
#include "EcuConstFuncs.h"
#include "GenFuncs.h"
#include "NumFormat.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// Whether the ECU offers a built-in parameter at this address and length, or a built-in
// switch at this byte and bit.
bool IsBuiltIn(const TDefAddress& a, const TParamSet& supported, const TSwitchSet& switches)
{
    if (a.Bit >= 0) {
        if (a.Length != 1) return false;
        for (int s = 0; s < EcuSwitchCount; ++s)
            if (switches.test(size_t(s)) &&
                uint32_t(SwitchDefs[size_t(s)].ByteAddress) == a.Address &&
                SwitchDefs[size_t(s)].Bit == a.Bit)
                return true;
        return false;
    }
    for (int p = 0; p < EcuParamCount; ++p) {
        if (!supported.test(p)) continue;
        const TParamDef& d = ParamDefs[p];
        const int first = d.Size == 2 ? d.HighAddress : d.LowAddress;
        if (d.Size == a.Length && uint32_t(first) == a.Address) return true;
    }
    return false;
}

QString WithoutStar(const QString& name)
{
    QString n = name.trimmed();
    while (n.endsWith(QLatin1Char('*')))
        n.chop(1);
    return n.trimmed();
}

} // namespace

void TExtendedSet::Clear()
{
    FDefs.reset();
    FItems.clear();
    FSelected.clear();
    FPolled.clear();
    FPositions.clear();
    FFirstByte.clear();
    FValues.clear();
}

void TExtendedSet::Setup(std::shared_ptr<TLoggerDefs> defs, const TByteArray& identification)
{
    Clear();
    FDefs = std::move(defs);
    if (!FDefs) return;
    TParamSet builtIn;
    TSwitchSet switches;
    OfferedByIdentification(identification, builtIn, switches);
    const TByteArray romId(identification.begin() + std::min<size_t>(3, identification.size()),
                           identification.begin() + std::min<size_t>(8, identification.size()));
    int ecu = -1;
    if (FindEcu(romId, ecu)) ApplyEcuAdjustments(ecu, builtIn);
    const uint64_t rom = RomIdNumber(romId);

    QHash<QString, int> byId; // items there, offered or not
    for (size_t i = 0; i < FDefs->Params.size(); ++i) {
        const TDefParam& p = FDefs->Params[i];
        TExtendedItem item;
        item.Param = int(i);
        item.Id = p.Id;
        item.Name = p.Name;
        item.Kind = p.Kind;
        bool there = false;
        switch (p.Kind) {
        case TDefKind::Standard:
            there = p.CapByte < 0 || (size_t(p.CapByte) < identification.size() &&
                                      BitTest(identification[size_t(p.CapByte)], p.CapBit));
            if (there) item.Address = p.Addresses[0];
            break;
        case TDefKind::Extended:
            for (const TDefAddress& a : p.Addresses)
                if (!there && std::find(a.RomIds.begin(), a.RomIds.end(), rom) != a.RomIds.end()) {
                    item.Address = a;
                    there = true;
                }
            break;
        case TDefKind::Derived: {
            there = true;
            QStringList refs = p.Depends;
            for (const TDefConversion& c : p.Conversions)
                for (const QString& n : c.Formula ? c.Formula->Expr.Names() : QStringList())
                    refs.append(n);
            for (const QString& r : refs) {
                const auto at = byId.find(r.section(QLatin1Char(':'), 0, 0).trimmed());
                if (at == byId.end()) {
                    there = false;
                    break;
                }
                if (std::find(item.Needs.begin(), item.Needs.end(), *at) == item.Needs.end())
                    item.Needs.push_back(*at);
            }
            break;
        }
        }
        if (!there) continue;
        if (p.Kind != TDefKind::Derived) item.Offered = !IsBuiltIn(item.Address, builtIn, switches);
        byId.insert(p.Id, int(FItems.size()));
        FItems.push_back(std::move(item));
    }
    FValues.assign(FItems.size(), std::nan(""));
}

std::vector<int> TExtendedSet::OfferedItems() const
{
    std::vector<int> offered;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Offered) offered.push_back(int(i));
    return offered;
}

int TExtendedSet::Find(const QString& idOrName) const
{
    const QString wanted = WithoutStar(idOrName);
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TExtendedItem& it = FItems[i];
        if (it.Offered && (it.Id == idOrName.trimmed() ||
                           WithoutStar(it.Name).compare(wanted, Qt::CaseInsensitive) == 0))
            return int(i);
    }
    return -1;
}

QStringList TExtendedSet::CloseMatches(const QString& name) const
{
    const QString wanted = WithoutStar(name).toLower();
    QStringList close;
    for (const TExtendedItem& it : FItems) {
        if (!it.Offered) continue;
        const QString n = WithoutStar(it.Name).toLower();
        if (!wanted.isEmpty() && (n.contains(wanted) || wanted.contains(n)))
            close << it.Name;
        else {
            const QStringList words = wanted.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (std::any_of(words.begin(), words.end(),
                            [&](const QString& w) { return w.size() > 2 && n.contains(w); }))
                close << it.Name;
        }
    }
    return close;
}

const TDefConversion& TExtendedSet::Conversion(int item) const
{
    const TExtendedItem& it = FItems[size_t(item)];
    return FDefs->Params[size_t(it.Param)].Conversions[size_t(it.Conversion)];
}

void TExtendedSet::SetConversion(int item, int conversion)
{
    TExtendedItem& it = FItems[size_t(item)];
    const int count = int(FDefs->Params[size_t(it.Param)].Conversions.size());
    it.Conversion = std::clamp(conversion, 0, count - 1);
}

QString TExtendedSet::Heading(int item) const
{
    const QString units = Units(item);
    return units.isEmpty() ? FItems[size_t(item)].Name
                           : QStringLiteral("%1 (%2)").arg(FItems[size_t(item)].Name, units);
}

void TExtendedSet::Need(int item, std::vector<bool>& polled) const
{
    if (polled[size_t(item)]) return;
    polled[size_t(item)] = true;
    for (int n : FItems[size_t(item)].Needs)
        Need(n, polled);
}

void TExtendedSet::Select(const std::vector<int>& items)
{
    FSelected.clear();
    std::vector<bool> polled(FItems.size(), false);
    for (int i : items)
        if (i >= 0 && size_t(i) < FItems.size()) {
            FSelected.push_back(i);
            Need(i, polled);
        }
    FPolled.clear();
    for (size_t i = 0; i < polled.size(); ++i)
        if (polled[i]) FPolled.push_back(int(i));
    FPositions.clear();
    FFirstByte.clear();
}

TLongWordArray TExtendedSet::PollAddresses(const TLongWordArray& already) const
{
    TLongWordArray out;
    for (int i : FPolled) {
        const TExtendedItem& it = FItems[size_t(i)];
        if (it.Kind == TDefKind::Derived) continue;
        for (int b = 0; b < it.Address.Length; ++b) {
            const uint32_t a = it.Address.Address + uint32_t(b);
            if (std::find(already.begin(), already.end(), a) == already.end() &&
                std::find(out.begin(), out.end(), a) == out.end())
                out.push_back(a);
        }
    }
    return out;
}

void TExtendedSet::Bind(const TLongWordArray& requestAddresses)
{
    FPositions.clear();
    FFirstByte.assign(FPolled.size(), 0);
    for (size_t k = 0; k < FPolled.size(); ++k) {
        const TExtendedItem& it = FItems[size_t(FPolled[k])];
        FFirstByte[k] = int(FPositions.size());
        if (it.Kind == TDefKind::Derived) continue;
        for (int b = 0; b < it.Address.Length; ++b) {
            const auto at = std::find(requestAddresses.begin(), requestAddresses.end(),
                                      it.Address.Address + uint32_t(b));
            FPositions.push_back(at == requestAddresses.end() ? -1
                                                              : int(at - requestAddresses.begin()));
        }
    }
}

void TExtendedSet::Decode(const TByteArray& payload)
{
    if (!FDefs || FFirstByte.size() != FPolled.size()) return;
    std::fill(FValues.begin(), FValues.end(), std::nan(""));
    TDefSlots& values = *FDefs->Slots;
    for (size_t k = 0; k < FPolled.size(); ++k) {
        const int i = FPolled[k];
        const TExtendedItem& it = FItems[size_t(i)];
        const TDefParam& p = FDefs->Params[size_t(it.Param)];
        if (it.Kind == TDefKind::Derived) {
            FValues[size_t(i)] = p.Conversions[size_t(it.Conversion)].Formula->Expr.Value();
            // A derived parameter another one reads in some unit.
            for (size_t s = 0; s < values.Keys.size(); ++s)
                if (values.Keys[s].Param == it.Param)
                    values.Values[s] =
                        p.Conversions[size_t(values.Keys[s].Conversion)].Formula->Expr.Value();
            continue;
        }
        uint8_t bytes[4] = {0, 0, 0, 0};
        bool all = true;
        const int n = it.Address.Length;
        for (int b = 0; b < n; ++b) {
            const int pos = FPositions[size_t(FFirstByte[k] + b)];
            if (pos < 0 || size_t(pos) >= payload.size()) {
                all = false;
                break;
            }
            bytes[b] = payload[size_t(pos)];
        }
        auto convert = [&](const TDefConversion& c) {
            if (!all) return std::nan("");
            double x = DecodeDefValue(c, bytes, n);
            if (it.Address.Bit >= 0 && std::isfinite(x))
                x = double((uint64_t(x) >> it.Address.Bit) & 1u);
            return std::isnan(x) ? x : c.Formula->Eval(x);
        };
        FValues[size_t(i)] = convert(p.Conversions[size_t(it.Conversion)]);
        for (size_t s = 0; s < values.Keys.size(); ++s)
            if (values.Keys[s].Param == it.Param)
                values.Values[s] = convert(p.Conversions[size_t(values.Keys[s].Conversion)]);
    }
}

QString TExtendedSet::ValueText(int item) const
{
    const double v = FValues[size_t(item)];
    if (!std::isfinite(v)) return QString();
    return FormatFixed(v, Conversion(item).Decimals);
}
