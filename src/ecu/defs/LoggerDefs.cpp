#include "LoggerDefs.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace {

constexpr uint32_t MaxAddress = 0xFFFFFF;

// A parameter as read, before its formulas are compiled; Reason says why it is left out.
struct TRead {
    TDefParam Param;
    QString Reason;
};

int StorageSize(TDefStorage s, int length)
{
    switch (s) {
    case TDefStorage::Uint8:
    case TDefStorage::Int8:
        return 1;
    case TDefStorage::Uint16:
    case TDefStorage::Int16:
        return 2;
    case TDefStorage::Uint32:
    case TDefStorage::Int32:
    case TDefStorage::Float:
        return 4;
    case TDefStorage::Default:
        break;
    }
    return length;
}

std::optional<TDefStorage> StorageFromText(const QString& t)
{
    static const std::map<QString, TDefStorage> names{
        {"uint8", TDefStorage::Uint8},   {"int8", TDefStorage::Int8},
        {"uint16", TDefStorage::Uint16}, {"int16", TDefStorage::Int16},
        {"uint32", TDefStorage::Uint32}, {"int32", TDefStorage::Int32},
        {"float", TDefStorage::Float}};
    if (t.isEmpty()) return TDefStorage::Default;
    const auto n = names.find(t.trimmed().toLower());
    if (n == names.end()) return std::nullopt;
    return n->second;
}

// "0.00" has 2 decimals, "#" and "0" none.
int DecimalsOf(const QString& format)
{
    const int dot = int(format.indexOf(QLatin1Char('.')));
    return dot < 0 ? 0 : std::min(int(format.size()) - dot - 1, 8);
}

std::optional<double> Number(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

class TDefReader {
  public:
    explicit TDefReader(const QByteArray& xml) : X(xml) {}

    TLoggerDefsLoad Read();

  private:
    QString Attr(const char* name) const
    {
        return X.attributes().value(QLatin1String(name)).toString();
    }
    void ReadParameter(bool extended);
    void ReadSwitch();
    void ReadConversion(TRead& r);
    bool ReadAddress(TRead& r, TDefAddress& a);
    void Compile(TLoggerDefs& defs, QStringList& leftOut);
    std::shared_ptr<TDefFormula> FormulaOverX(const QString& text, QString& error);

    QXmlStreamReader X;
    std::vector<TRead> FRead;
    std::vector<TDefSwitch> FSwitches;
    std::map<QString, std::shared_ptr<TDefFormula>> FFormulas;
};

TLoggerDefsLoad TDefReader::Read()
{
    TLoggerDefsLoad load;
    bool inSsm = false;
    int protocolDepth = -1, depth = 0;
    while (!X.atEnd()) {
        const QXmlStreamReader::TokenType t = X.readNext();
        if (t == QXmlStreamReader::EndElement) {
            if (--depth == protocolDepth) {
                inSsm = false;
                protocolDepth = -1;
            }
            continue;
        }
        if (t != QXmlStreamReader::StartElement) continue;
        ++depth;
        const auto name = X.name();
        if (name == QLatin1String("protocol")) {
            if (Attr("id") != QLatin1String("SSM")) {
                X.skipCurrentElement();
                --depth;
                continue;
            }
            inSsm = true;
            protocolDepth = depth - 1;
        } else if (inSsm && name == QLatin1String("parameter")) {
            ReadParameter(false);
            --depth;
        } else if (inSsm && name == QLatin1String("ecuparam")) {
            ReadParameter(true);
            --depth;
        } else if (inSsm && name == QLatin1String("switch")) {
            ReadSwitch();
            --depth;
        } else if (inSsm &&
                   (name == QLatin1String("transports") || name == QLatin1String("dtcodes"))) {
            X.skipCurrentElement();
            --depth;
        }
    }
    if (X.hasError()) {
        load.Error = QStringLiteral("Not a definition file: %1 (line %2, column %3)")
                         .arg(X.errorString())
                         .arg(X.lineNumber())
                         .arg(X.columnNumber());
        return load;
    }
    TLoggerDefs defs;
    defs.Switches = std::move(FSwitches);
    Compile(defs, load.LeftOut);
    if (defs.Params.empty() && defs.Switches.empty() && load.LeftOut.isEmpty()) {
        load.Error = QStringLiteral("No SSM parameters in this file");
        return load;
    }
    load.Defs = std::move(defs);
    return load;
}

bool TDefReader::ReadAddress(TRead& r, TDefAddress& a)
{
    const QString length = Attr("length"), bit = Attr("bit");
    const QString text = X.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
    bool ok = false;
    const qulonglong address = text.toULongLong(&ok, 0);
    if (!ok) {
        r.Reason = QStringLiteral("address \"%1\" is not a number").arg(text);
        return false;
    }
    if (address > MaxAddress) {
        r.Reason = QStringLiteral("address %1 is over 0xFFFFFF").arg(text);
        return false;
    }
    a.Address = uint32_t(address);
    if (!length.isEmpty()) {
        a.Length = length.toInt(&ok);
        if (!ok || a.Length < 1 || a.Length > 4) {
            r.Reason = QStringLiteral("length \"%1\" is not 1 to 4 bytes").arg(length);
            return false;
        }
    }
    if (a.Address + uint32_t(a.Length) - 1 > MaxAddress) {
        r.Reason = QStringLiteral("address %1 is over 0xFFFFFF").arg(text);
        return false;
    }
    if (!bit.isEmpty()) {
        a.Bit = bit.toInt(&ok);
        if (!ok || a.Bit < 0 || a.Bit >= 8 * a.Length) {
            r.Reason = QStringLiteral("bit \"%1\" is not in its value").arg(bit);
            return false;
        }
    }
    return true;
}

void TDefReader::ReadConversion(TRead& r)
{
    TDefConversion c;
    c.Units = Attr("units");
    c.Expr = Attr("expr");
    c.Decimals = DecimalsOf(Attr("format"));
    const QString storage = Attr("storagetype");
    const std::optional<TDefStorage> s = StorageFromText(storage);
    if (!s && r.Reason.isEmpty())
        r.Reason = QStringLiteral("unknown storage type \"%1\"").arg(storage);
    c.Storage = s.value_or(TDefStorage::Default);
    const QString endian = Attr("endian").trimmed().toLower();
    c.LittleEndian = endian == QLatin1String("little");
    if (!endian.isEmpty() && !c.LittleEndian && endian != QLatin1String("big") &&
        r.Reason.isEmpty())
        r.Reason = QStringLiteral("unknown byte order \"%1\"").arg(endian);
    c.GaugeMin = Number(Attr("gauge_min"));
    c.GaugeMax = Number(Attr("gauge_max"));
    c.GaugeStep = Number(Attr("gauge_step"));
    r.Param.Conversions.push_back(std::move(c));
    X.skipCurrentElement();
}

void TDefReader::ReadParameter(bool extended)
{
    TRead r;
    TDefParam& p = r.Param;
    p.Kind = extended ? TDefKind::Extended : TDefKind::Standard;
    p.Id = Attr("id").trimmed();
    p.Name = Attr("name").trimmed();
    p.Desc = Attr("desc");
    const QString target = Attr("target").trimmed();
    const bool transmissionOnly = target == QLatin1String("2");
    bool ok = true;
    const QString byteIndex = Attr("ecubyteindex"), bit = Attr("ecubit");
    if (!byteIndex.isEmpty()) {
        p.CapByte = byteIndex.toInt(&ok);
        if (!ok || p.CapByte < 0 || p.CapByte > 255)
            r.Reason = QStringLiteral("ecubyteindex \"%1\" is not a byte of the identification")
                           .arg(byteIndex);
        p.CapBit = bit.toInt(&ok);
        if (!ok || p.CapBit < 0 || p.CapBit > 7)
            r.Reason = QStringLiteral("ecubit \"%1\" is not 0 to 7").arg(bit);
    }
    const QString element = extended ? QStringLiteral("ecuparam") : QStringLiteral("parameter");
    while (X.readNextStartElement() || (!X.isEndElement() || X.name() != element)) {
        if (X.atEnd() || X.hasError()) return;
        if (!X.isStartElement()) continue;
        const auto name = X.name();
        if (name == QLatin1String("conversion")) {
            ReadConversion(r);
        } else if (name == QLatin1String("address") && !extended) {
            TDefAddress a;
            if (ReadAddress(r, a) && p.Addresses.empty())
                p.Addresses.push_back(a);
            else if (r.Reason.isEmpty() && !p.Addresses.empty())
                r.Reason = QStringLiteral("more than one address");
        } else if (name == QLatin1String("ecu") && extended) {
            TDefAddress a;
            for (const QString& id : Attr("id").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool hex = false;
                const QString t = id.trimmed();
                const qulonglong v = t.toULongLong(&hex, 16);
                if (hex && t.size() == 10) a.RomIds.push_back(v);
            }
            while (X.readNextStartElement()) {
                if (X.name() == QLatin1String("address")) {
                    TDefAddress read;
                    if (ReadAddress(r, read)) {
                        a.Address = read.Address;
                        a.Length = read.Length;
                        a.Bit = read.Bit;
                    }
                } else {
                    X.skipCurrentElement();
                }
            }
            if (!a.RomIds.empty()) p.Addresses.push_back(std::move(a));
        } else if (name == QLatin1String("ref")) {
            const QString id = (Attr("parameter") + Attr("ecuparam")).trimmed();
            if (!id.isEmpty() && !p.Depends.contains(id)) p.Depends.append(id);
            X.skipCurrentElement();
        } else if (name == QLatin1String("conversions") || name == QLatin1String("depends")) {
            continue; // their children come next
        } else {
            X.skipCurrentElement();
        }
    }
    if (transmissionOnly) return;
    if (!p.Depends.isEmpty() && !extended) p.Kind = TDefKind::Derived;
    if (r.Reason.isEmpty()) {
        if (p.Id.isEmpty())
            r.Reason = QStringLiteral("no id");
        else if (p.Conversions.empty())
            r.Reason = QStringLiteral("no conversion");
        else if (p.Kind == TDefKind::Standard && p.Addresses.empty())
            r.Reason = QStringLiteral("no address");
        else if (p.Kind == TDefKind::Extended && p.Addresses.empty())
            r.Reason = QStringLiteral("no ROM id with an address");
    }
    if (p.Name.isEmpty()) p.Name = p.Id;
    FRead.push_back(std::move(r));
}

void TDefReader::ReadSwitch()
{
    TDefSwitch s;
    s.Id = Attr("id").trimmed();
    s.Name = Attr("name").trimmed();
    s.Desc = Attr("desc");
    bool okByte = false, okBit = false, okCap = true;
    const qulonglong byte = Attr("byte").trimmed().toULongLong(&okByte, 0);
    s.Bit = Attr("bit").toInt(&okBit);
    const QString cap = Attr("ecubyteindex");
    if (!cap.isEmpty()) {
        s.CapByte = cap.toInt(&okCap);
        okCap = okCap && s.CapByte >= 0;
    }
    X.skipCurrentElement();
    if (okByte && byte <= MaxAddress && okBit && s.Bit >= 0 && s.Bit < 8 && okCap &&
        !s.Id.isEmpty()) {
        s.Byte = uint32_t(byte);
        // A switch is a one-bit parameter of its byte, offered by the capability bit of the
        // same number: read, shown and logged as 1 or 0 like the other parameters.
        TRead r;
        r.Param.Kind = TDefKind::Standard;
        r.Param.Id = s.Id;
        r.Param.Name = s.Name.isEmpty() ? s.Id : s.Name;
        r.Param.Desc = s.Desc;
        r.Param.CapByte = s.CapByte;
        r.Param.CapBit = s.Bit;
        TDefAddress a;
        a.Address = s.Byte;
        a.Bit = s.Bit;
        r.Param.Addresses.push_back(a);
        TDefConversion c;
        c.Expr = QStringLiteral("x");
        r.Param.Conversions.push_back(std::move(c));
        if (s.CapByte > 255)
            r.Reason = QStringLiteral("ecubyteindex \"%1\" is not a byte of the identification")
                           .arg(s.CapByte);
        FRead.push_back(std::move(r));
        FSwitches.push_back(std::move(s));
    }
}

std::shared_ptr<TDefFormula> TDefReader::FormulaOverX(const QString& text, QString& error)
{
    const auto cached = FFormulas.find(text);
    if (cached != FFormulas.end()) return cached->second;
    auto f = std::make_shared<TDefFormula>();
    TDefFormula* raw = f.get();
    if (!f->Expr.Compile(text, [raw](const QString& n) -> const double* {
            return n == QLatin1String("x") ? &raw->X : nullptr;
        })) {
        error = f->Expr.Error().Message;
        return nullptr;
    }
    FFormulas[text] = f;
    return f;
}

void TDefReader::Compile(TLoggerDefs& defs, QStringList& leftOut)
{
    QHash<QString, int> byId; // every parameter read, left out or not
    auto leaveOut = [&](TRead& r, const QString& reason) {
        if (r.Reason.isEmpty()) r.Reason = reason;
    };
    for (size_t i = 0; i < FRead.size(); ++i) {
        TRead& r = FRead[i];
        if (byId.contains(r.Param.Id))
            leaveOut(r, QStringLiteral("its id is used before"));
        else
            byId.insert(r.Param.Id, int(i));
    }
    // Read parameters: their formulas over x.
    for (TRead& r : FRead) {
        if (!r.Reason.isEmpty() || r.Param.Kind == TDefKind::Derived) continue;
        for (TDefConversion& c : r.Param.Conversions) {
            QString error;
            c.Formula = FormulaOverX(c.Expr, error);
            if (!c.Formula) {
                leaveOut(r, QStringLiteral("expression \"%1\": %2").arg(c.Expr, error));
                break;
            }
            for (const TDefAddress& a : r.Param.Addresses)
                if (StorageSize(c.Storage, a.Length) > a.Length) {
                    leaveOut(
                        r,
                        QStringLiteral("its storage type needs more than %1 bytes").arg(a.Length));
                    break;
                }
        }
        if (r.Reason.isEmpty()) {
            byId[r.Param.Id] = -1 - int(defs.Params.size()); // negative: placed at that index
            defs.Params.push_back(r.Param);
        }
    }
    // Derived parameters, each after all it depends on.
    enum TState { sNew, sVisiting, sDone };
    std::vector<TState> state(FRead.size(), sNew);
    std::function<void(int)> visit = [&](int i) {
        TRead& r = FRead[size_t(i)];
        if (state[size_t(i)] == sDone) return;
        if (state[size_t(i)] == sVisiting) {
            leaveOut(r, QStringLiteral("it depends on itself"));
            return;
        }
        state[size_t(i)] = sVisiting;
        QStringList names = r.Param.Depends;
        for (const TDefConversion& c : r.Param.Conversions) {
            QStringList used;
            if (const auto error = TExpression::Check(c.Expr, &used)) {
                leaveOut(r, QStringLiteral("expression \"%1\": %2").arg(c.Expr, error->Message));
                break;
            }
            for (const QString& n : used)
                if (!names.contains(n)) names.append(n);
        }
        for (const QString& n : names) {
            const QString id = n.section(QLatin1Char(':'), 0, 0).trimmed();
            const auto found = byId.find(id);
            if (found == byId.end()) {
                leaveOut(r, QStringLiteral("it refers to %1, which is not in the file").arg(id));
                continue;
            }
            if (*found >= 0) {
                TRead& d = FRead[size_t(*found)];
                if (d.Param.Kind == TDefKind::Derived) visit(*found);
                if (state[size_t(*found)] == sVisiting && *found != i) {
                    leaveOut(r, QStringLiteral("it depends on itself"));
                    leaveOut(d, QStringLiteral("it depends on itself"));
                }
            }
        }
        state[size_t(i)] = sDone;
        if (!r.Reason.isEmpty()) return;
        // Bind each name to the value slot of its parameter in the unit named.
        TDefParam p = r.Param;
        for (TDefConversion& c : p.Conversions) {
            auto f = std::make_shared<TDefFormula>();
            QString missing;
            f->Expr.Compile(c.Expr, [&](const QString& n) -> const double* {
                const QString id = n.section(QLatin1Char(':'), 0, 0).trimmed();
                const QString unit = n.contains(QLatin1Char(':'))
                                         ? n.section(QLatin1Char(':'), 1).trimmed()
                                         : QString();
                const auto at = byId.find(id);
                if (at == byId.end() || *at >= 0) {
                    missing = id + QStringLiteral(", which is left out");
                    return nullptr;
                }
                const int param = -1 - *at;
                const TDefParam& d = defs.Params[size_t(param)];
                int conv = 0;
                if (!unit.isEmpty()) {
                    conv = d.ConversionTo(unit);
                    if (conv < 0) {
                        missing = QStringLiteral("%1 in %2, a unit it does not have").arg(id, unit);
                        return nullptr;
                    }
                }
                return defs.Slots->Slot(param, conv);
            });
            if (!f->Expr.Ok()) {
                leaveOut(r, missing.isEmpty() ? QStringLiteral("expression \"%1\": %2")
                                                    .arg(c.Expr, f->Expr.Error().Message)
                                              : QStringLiteral("it refers to ") + missing);
                return;
            }
            c.Formula = std::move(f);
        }
        // Every ref must be there too, named in a formula or not.
        for (const QString& n : p.Depends) {
            const auto at = byId.find(n.section(QLatin1Char(':'), 0, 0).trimmed());
            if (at == byId.end() || *at >= 0) {
                leaveOut(r, QStringLiteral("it refers to %1, which is left out").arg(n));
                return;
            }
        }
        byId[p.Id] = -1 - int(defs.Params.size());
        defs.Params.push_back(std::move(p));
    };
    for (size_t i = 0; i < FRead.size(); ++i)
        if (FRead[i].Param.Kind == TDefKind::Derived && FRead[i].Reason.isEmpty()) visit(int(i));
    for (const TRead& r : FRead)
        if (!r.Reason.isEmpty())
            leftOut.append(
                QStringLiteral("%1 %2: %3").arg(r.Param.Id, r.Param.Name, r.Reason).trimmed());
}

} // namespace

double* TDefSlots::Slot(int param, int conversion)
{
    for (size_t i = 0; i < Keys.size(); ++i)
        if (Keys[i].Param == param && Keys[i].Conversion == conversion) return &Values[i];
    Keys.push_back({param, conversion});
    Values.push_back(std::nan(""));
    return &Values.back();
}

const TDefParam* TLoggerDefs::Find(const QString& id) const
{
    const int i = IndexOf(id);
    return i < 0 ? nullptr : &Params[size_t(i)];
}

int TLoggerDefs::IndexOf(const QString& id) const
{
    for (size_t i = 0; i < Params.size(); ++i)
        if (Params[i].Id == id) return int(i);
    return -1;
}

TLoggerDefsLoad ReadLoggerDefs(const QByteArray& xml)
{
    if (xml.size() > MaxLoggerDefsSize) {
        TLoggerDefsLoad load;
        load.Error = QStringLiteral("The file is over 64 MB");
        return load;
    }
    return TDefReader(xml).Read();
}

TLoggerDefsLoad LoadLoggerDefs(const QString& fileName)
{
    TLoggerDefsLoad load;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        load.Error = QStringLiteral("Cannot open %1: %2").arg(fileName, f.errorString());
        return load;
    }
    if (f.size() > MaxLoggerDefsSize) {
        load.Error = QStringLiteral("The file is over 64 MB");
        return load;
    }
    load = ReadLoggerDefs(f.readAll());
    if (load.Defs) load.Defs->FileName = QFileInfo(fileName).absoluteFilePath();
    return load;
}

uint64_t RomIdNumber(const TByteArray& romId)
{
    if (romId.size() != 5) return 0;
    uint64_t v = 0;
    for (const uint8_t b : romId)
        v = (v << 8) | b;
    return v;
}

double DecodeDefValue(const TDefConversion& c, const uint8_t* bytes, int length)
{
    const int n = std::min(StorageSize(c.Storage, length), length);
    uint32_t raw = 0;
    for (int i = 0; i < n; ++i) {
        const int k = c.LittleEndian ? n - 1 - i : i;
        raw = (raw << 8) | bytes[k];
    }
    switch (c.Storage) {
    case TDefStorage::Int8:
        return double(int8_t(raw));
    case TDefStorage::Int16:
        return double(int16_t(raw));
    case TDefStorage::Int32:
        return double(int32_t(raw));
    case TDefStorage::Float: {
        float f = 0;
        std::memcpy(&f, &raw, sizeof f);
        return std::isfinite(f) ? double(f) : std::nan("");
    }
    default:
        return double(raw);
    }
}

std::shared_ptr<TLoggerDefs> LoadLoggerDefsOption(const QString& fileName, QString& error,
                                                  QStringList* leftOut)
{
    TLoggerDefsLoad load = LoadLoggerDefs(fileName);
    if (!load.Defs) {
        error = QStringLiteral("--definitions %1: %2").arg(fileName, load.Error);
        return nullptr;
    }
    if (leftOut) *leftOut = load.LeftOut;
    return std::make_shared<TLoggerDefs>(std::move(*load.Defs));
}
