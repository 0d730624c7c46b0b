#include "ExtendedSet.h"

#include "EcuConstData.h"
#include "EcuConstFuncs.h"
#include "EcuInterface.h"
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
    FUserDefs.clear();
    FUser.clear();
    FUserLeftOut.clear();
    FBuiltIn.reset();
    FById.clear();
    FIdentification.clear();
}

void TExtendedSet::Setup(std::shared_ptr<TLoggerDefs> defs, const TByteArray& identification,
                         const std::vector<TUserDerived>& user)
{
    Clear();
    FDefs = std::move(defs);
    FIdentification = identification;
    if (!FDefs && user.empty()) return;
    TParamSet builtIn;
    TSwitchSet switches;
    OfferedByIdentification(identification, builtIn, switches);
    const TByteArray romId(identification.begin() + std::min<size_t>(3, identification.size()),
                           identification.begin() + std::min<size_t>(8, identification.size()));
    int ecu = -1;
    if (FindEcu(romId, ecu)) ApplyEcuAdjustments(ecu, builtIn);
    const uint64_t rom = RomIdNumber(romId);

    QHash<QString, int> byId; // items there, offered or not
    for (size_t i = 0; FDefs && i < FDefs->Params.size(); ++i) {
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
    FById = byId;
    FBuiltIn = builtIn;
    FUserDefs = user;

    // The built-in parameters the user's formulas read, as items of their own.
    for (const TUserDerived& d : user) {
        QStringList names;
        if (TExpression::Check(d.Expr, &names)) continue;
        for (const QString& n : names) {
            const int p = EcuParamFromIdent(n);
            if (p < 0 || !builtIn.test(p)) continue;
            if (std::any_of(FItems.begin(), FItems.end(),
                            [p](const TExtendedItem& it) { return it.BuiltIn == p; }))
                continue;
            TExtendedItem item;
            item.Id = n;
            item.Name = ParamDefs[p].Name;
            item.BuiltIn = p;
            item.Offered = false;
            FItems.push_back(std::move(item));
        }
    }
    // Sized for the user's items too before any formula takes the address of a value.
    FValues.assign(FItems.size() + user.size(), std::nan(""));
    FUser.resize(user.size());
    for (size_t k = 0; k < user.size(); ++k) {
        TUserItem& u = FUser[k];
        u.Conv.Units = user[k].Units;
        u.Conv.Decimals = user[k].Decimals;
        u.Conv.Expr = user[k].Expr;
        auto f = std::make_shared<TDefFormula>();
        QString why;
        f->Expr.Compile(user[k].Expr,
                        [&](const QString& n) { return ResolveUserName(n, &u.Needs, &why); });
        if (!f->Expr.Ok()) {
            FUserLeftOut << QStringLiteral("%1: %2").arg(
                user[k].Name, why.isEmpty() ? f->Expr.Error().Message : why);
            continue;
        }
        u.Conv.Formula = std::move(f);
        TExtendedItem item;
        item.Id = user[k].Name;
        item.Name = user[k].Name;
        item.Kind = TDefKind::Derived;
        item.User = int(k);
        item.Needs = u.Needs;
        FItems.push_back(std::move(item));
    }
    FValues.resize(FItems.size()); // never grows: the formulas' addresses stay
}

void TExtendedSet::SetUserDerived(const std::vector<TUserDerived>& user)
{
    QHash<QString, int> conversions;
    QStringList selected;
    for (const TExtendedItem& it : FItems)
        conversions.insert(it.Id, it.Conversion);
    for (int i : FSelected)
        selected << FItems[size_t(i)].Id;
    Setup(FDefs, TByteArray(FIdentification), user);
    std::vector<int> again;
    for (size_t i = 0; i < FItems.size(); ++i) {
        FItems[i].Conversion =
            std::clamp(conversions.value(FItems[i].Id, 0), 0, ConversionCount(int(i)) - 1);
        if (FItems[i].Offered && selected.contains(FItems[i].Id)) again.push_back(int(i));
    }
    Select(again);
}

const double* TExtendedSet::ResolveUserName(const QString& name, std::vector<int>* needs,
                                            QString* why) const
{
    static const double unbound = std::nan("");
    auto need = [&](int item) {
        if (needs && std::find(needs->begin(), needs->end(), item) == needs->end())
            needs->push_back(item);
    };
    const int p = EcuParamFromIdent(name);
    if (p >= 0) {
        if (!FBuiltIn.test(p)) {
            *why = QStringLiteral("%1 is not offered by this ECU").arg(name);
            return nullptr;
        }
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].BuiltIn == p) {
                need(int(i));
                return &FValues[i];
            }
        return &unbound; // only checked, not bound
    }
    const QString id = name.section(QLatin1Char(':'), 0, 0).trimmed();
    const QString unit =
        name.contains(QLatin1Char(':')) ? name.section(QLatin1Char(':'), 1).trimmed() : QString();
    const auto at = FById.find(id);
    if (at == FById.end()) {
        if (FDefs && FDefs->IndexOf(id) >= 0)
            *why = QStringLiteral("%1 is not offered by this ECU").arg(id);
        return nullptr;
    }
    const TExtendedItem& it = FItems[size_t(*at)];
    const TDefParam& d = FDefs->Params[size_t(it.Param)];
    int conv = 0;
    if (!unit.isEmpty()) {
        conv = d.ConversionTo(unit);
        if (conv < 0) {
            *why = QStringLiteral("%1 has no units \"%2\"").arg(id, unit);
            return nullptr;
        }
    }
    need(*at);
    return FDefs->Slots->Slot(it.Param, conv);
}

QString TExtendedSet::CheckUserFormula(const QString& text) const
{
    if (text.trimmed().isEmpty()) return QStringLiteral("The formula is empty");
    TExpression e;
    QString why;
    if (e.Compile(text, [&](const QString& n) { return ResolveUserName(n, nullptr, &why); }))
        return QString();
    return why.isEmpty() ? e.Error().Message : why;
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
    return ConversionAt(item, FItems[size_t(item)].Conversion);
}

int TExtendedSet::ConversionCount(int item) const
{
    const TExtendedItem& it = FItems[size_t(item)];
    if (it.Param < 0) return 1;
    return int(FDefs->Params[size_t(it.Param)].Conversions.size());
}

const TDefConversion& TExtendedSet::ConversionAt(int item, int conversion) const
{
    static const TDefConversion builtIn;
    const TExtendedItem& it = FItems[size_t(item)];
    if (it.User >= 0) return FUser[size_t(it.User)].Conv;
    if (it.Param < 0) return builtIn;
    return FDefs->Params[size_t(it.Param)].Conversions[size_t(conversion)];
}

void TExtendedSet::SetConversion(int item, int conversion)
{
    TExtendedItem& it = FItems[size_t(item)];
    it.Conversion = std::clamp(conversion, 0, ConversionCount(item) - 1);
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

TLongWordArray TExtendedSet::ItemBytes(const TExtendedItem& it) const
{
    if (it.Kind == TDefKind::Derived) return {};
    if (it.BuiltIn >= 0) {
        TParamSet one;
        one.set(size_t(it.BuiltIn));
        return TEcuInterface::BuildPollList(one, {}, {});
    }
    TLongWordArray bytes;
    for (int b = 0; b < it.Address.Length; ++b)
        bytes.push_back(it.Address.Address + uint32_t(b));
    return bytes;
}

TLongWordArray TExtendedSet::PollAddresses(const TLongWordArray& already) const
{
    TLongWordArray out;
    for (int i : FPolled) {
        for (const uint32_t a : ItemBytes(FItems[size_t(i)])) {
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
        for (const uint32_t a : ItemBytes(it)) {
            const auto at = std::find(requestAddresses.begin(), requestAddresses.end(), a);
            FPositions.push_back(at == requestAddresses.end() ? -1
                                                              : int(at - requestAddresses.begin()));
        }
    }
}

void TExtendedSet::Decode(const TByteArray& payload)
{
    if (FFirstByte.size() != FPolled.size()) return;
    std::fill(FValues.begin(), FValues.end(), std::nan(""));
    static TDefSlots none;
    TDefSlots& values = FDefs ? *FDefs->Slots : none;
    for (size_t k = 0; k < FPolled.size(); ++k) {
        const int i = FPolled[k];
        const TExtendedItem& it = FItems[size_t(i)];
        if (it.User >= 0) {
            FValues[size_t(i)] = FUser[size_t(it.User)].Conv.Formula->Expr.Value();
            continue;
        }
        if (it.BuiltIn >= 0) {
            const TLongWordArray bytes = ItemBytes(it);
            uint32_t raw = 0;
            bool all = true;
            for (size_t b = 0; b < bytes.size() && all; ++b) {
                const int pos = FPositions[size_t(FFirstByte[k]) + b];
                all = pos >= 0 && size_t(pos) < payload.size();
                if (all) raw += uint32_t(payload[size_t(pos)]) << (8 * b);
            }
            FValues[size_t(i)] = all ? ScaleParam(it.BuiltIn, raw) : std::nan("");
            continue;
        }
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

void TExtendedSet::ClearValues()
{
    std::fill(FValues.begin(), FValues.end(), std::nan(""));
}

QString TExtendedSet::ValueText(int item) const
{
    const double v = FValues[size_t(item)];
    if (!std::isfinite(v)) return QString();
    return FormatFixed(v, Conversion(item).Decimals);
}

QString TExtendedSet::NotOffered(const QString& name) const
{
    const QString prefix = name.trimmed() + QStringLiteral(": ");
    for (const QString& left : FUserLeftOut)
        if (left.startsWith(prefix, Qt::CaseInsensitive))
            return left.left(prefix.size() - 2) + QStringLiteral(" (") + left.mid(prefix.size()) +
                   QLatin1Char(')');
    return name;
}
