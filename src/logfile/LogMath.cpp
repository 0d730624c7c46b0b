#include "LogMath.h"

#include "LogColumns.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();
// An earlier row further back than this is a typing slip, not a look-back.
constexpr int MaxRowsBack = 1000000;
// A look-back of more than a day is one too.
constexpr double MaxMsBack = 86400000;

// A look-back term is replaced by a bracketed stand-in of the same length, so that the
// positions in the formula's errors are those of the text as typed.
const QChar StandIn(0x01);

QString StandInName(int term, int length)
{
    QString name = StandIn + QString::number(term);
    while (name.size() < length - 2)
        name += QLatin1Char('_');
    return QLatin1Char('[') + name + QLatin1Char(']');
}

QString At(int position)
{
    return QStringLiteral(" at position %1").arg(position + 1);
}

} // namespace

QString TMathChannel::Caption() const
{
    const QString name = Name.trimmed(), units = Units.trimmed();
    return units.isEmpty() ? name : name + QStringLiteral(" (") + units + QLatin1Char(')');
}

QString TMathChannel::FieldsError() const
{
    const QString name = Name.trimmed(), units = Units.trimmed();
    if (name.isEmpty()) return QStringLiteral("The channel needs a name.");
    if (name.size() > MaxNameLength || units.size() > MaxNameLength)
        return QStringLiteral("The name and units are at most %1 characters.").arg(MaxNameLength);
    // The caption is named in other formulas' brackets and written as a CSV heading.
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\],\"\\x00-\\x1f]"));
    if (name.contains(forbidden) || units.contains(forbidden))
        return QStringLiteral("The name and units cannot hold [ ] , or \".");
    if (units.contains(QLatin1Char('(')) || units.contains(QLatin1Char(')')))
        return QStringLiteral("The units cannot hold brackets.");
    if (Decimals < 0 || Decimals > MaxDecimals)
        return QStringLiteral("Decimals are 0 to %1.").arg(MaxDecimals);
    if (Expression.size() > MaxExpressionLength)
        return QStringLiteral("The expression is longer than %1 characters.")
            .arg(MaxExpressionLength);
    return QString();
}

// ---------------------------------------------------------------- the formula

int TLogFormula::ResolveColumn(const QString& name, const TLogData& data)
{
    const QStringList& captions = data.ParamNames;
    for (int c = 0; c < captions.size(); ++c)
        if (captions[c].trimmed() == name) return c;
    std::vector<int> found;
    for (int c = 0; c < captions.size(); ++c)
        if (SameLogName(captions[c].trimmed(), name)) found.push_back(c);
    if (found.empty())
        for (int c = 0; c < captions.size(); ++c)
            if (SameLogName(SplitLogCaption(captions[c]).Name, name)) found.push_back(c);
    if (found.size() == 1) return found.front();
    if (found.empty() && SameLogName(name, QStringLiteral("Time"))) return -1;
    FNeedsColumn = true;
    if (found.empty()) {
        FError = QStringLiteral("needs the column \"%1\"").arg(name);
    } else {
        QStringList which;
        for (int c : found)
            which << captions[c];
        FError = QStringLiteral("\"%1\" could be any of: %2")
                     .arg(name, which.join(QStringLiteral(", ")));
    }
    return -2;
}

bool TLogFormula::Compile(const QString& text, const TLogData& data)
{
    FTerms.clear();
    FError.clear();
    FNeedsColumn = false;
    FExpression = TExpression();

    // The look-back forms into stand-ins; plain names stay for the resolver.
    static const QRegularExpression rowsBack(QStringLiteral("\\s*\\[\\s*([-+]?)\\s*(\\d+)\\s*\\]"));
    static const QRegularExpression timeBack(
        QStringLiteral("\\s*@\\s*([-+]?)\\s*(\\d+(?:\\.\\d*)?|\\.\\d+)\\s*(ms|s)(?![A-Za-z0-9_])"));
    QString rewritten;
    int i = 0;
    while (i < text.size()) {
        if (text[i] != QLatin1Char('[')) {
            rewritten += text[i++];
            continue;
        }
        const int close = int(text.indexOf(QLatin1Char(']'), i + 1));
        if (close < 0) break; // the expression says what is missing
        const QString name = text.mid(i + 1, close - i - 1).trimmed();
        int end = close + 1;
        TTerm term;
        term.Name = name;
        const auto anchored = QRegularExpression::AnchorAtOffsetMatchOption;
        if (auto m = rowsBack.match(text, end, QRegularExpression::NormalMatch, anchored);
            m.hasMatch()) {
            bool ok = false;
            const int rows = m.captured(2).toInt(&ok);
            if (m.captured(1) == QLatin1String("+") || (!ok || rows > MaxRowsBack) ||
                (m.captured(1).isEmpty() && rows != 0)) {
                FError = QStringLiteral("An earlier row is written [-1], at most [-%1]")
                             .arg(MaxRowsBack) +
                         At(int(m.capturedStart()));
                return false;
            }
            term.Kind = TKind::RowsBack;
            term.Rows = rows;
            end = int(m.capturedEnd());
        } else if (auto t = timeBack.match(text, end, QRegularExpression::NormalMatch, anchored);
                   t.hasMatch()) {
            const double ms =
                t.captured(2).toDouble() * (t.captured(3) == QLatin1String("s") ? 1000 : 1);
            if (t.captured(1) == QLatin1String("+") || (t.captured(1).isEmpty() && ms != 0) ||
                !(ms <= MaxMsBack)) {
                FError =
                    QStringLiteral("A time before is written @-0.5s or @-500ms, at most a day") +
                    At(int(t.capturedStart()));
                return false;
            }
            term.Kind = TKind::TimeBack;
            term.Ms = ms;
            end = int(t.capturedEnd());
        } else {
            rewritten += text.mid(i, end - i);
            i = end;
            continue;
        }
        FTerms.push_back(term);
        rewritten += StandInName(int(FTerms.size()) - 1, end - i);
        i = end;
    }
    if (i < text.size()) rewritten += text.mid(i);

    QString failedName;
    auto resolver = [&](const QString& name) -> const double* {
        TTerm* term = nullptr;
        if (name.startsWith(StandIn)) {
            QString digits = name.mid(1);
            while (digits.endsWith(QLatin1Char('_')))
                digits.chop(1);
            const int k = digits.toInt();
            if (k < 0 || k >= int(FTerms.size())) return nullptr;
            term = &FTerms[size_t(k)];
        } else {
            FTerms.push_back(TTerm{name});
            term = &FTerms.back();
        }
        term->Column = ResolveColumn(term->Name, data);
        if (term->Column < -1) {
            if (failedName.isEmpty()) failedName = term->Name;
            return nullptr;
        }
        return &term->Value;
    };
    if (FExpression.Compile(rewritten, resolver)) return true;
    // A column the log lacks is said as such; an error in the text before it comes first.
    if (failedName.isEmpty() ||
        !FExpression.Error().Message.startsWith(QLatin1String("Unknown name"))) {
        FError = FExpression.Error().Message;
        FNeedsColumn = false;
    }
    return false;
}

std::vector<double> TLogFormula::Evaluate(const TLogData& data)
{
    const int rows = data.RowCount();
    std::vector<double> out(size_t(rows), NoValue);
    if (!Ok()) return out;
    const double* times = data.Times.data();
    struct TSource {
        TTerm* Term;
        const double* Values;
        int Row; // TimeBack: the last row found at or before the time
    };
    std::vector<TSource> sources;
    for (TTerm& t : FTerms)
        if (t.Column >= -1)
            sources.push_back(
                {&t, t.Column < 0 ? times : data.ParamValues[size_t(t.Column)].data(), 0});
    int runStart = 0;
    for (int r = 0; r < rows; ++r) {
        if (r > 0 && times[r] < times[r - 1]) {
            // The times start again: a look-back in time stays within this run.
            runStart = r;
            for (TSource& s : sources)
                s.Row = r;
        }
        bool missing = false;
        for (TSource& s : sources) {
            double v;
            switch (s.Term->Kind) {
            case TKind::Now:
                v = s.Values[r];
                break;
            case TKind::RowsBack:
                v = r >= s.Term->Rows ? s.Values[r - s.Term->Rows] : NoValue;
                break;
            case TKind::TimeBack:
            default: {
                const double then = times[r] - s.Term->Ms;
                int& p = s.Row;
                p = std::max(p, runStart);
                while (p < r && times[p + 1] <= then)
                    ++p;
                v = times[p] <= then ? s.Values[p] : NoValue;
                break;
            }
            }
            s.Term->Value = v;
            missing = missing || std::isnan(v);
        }
        if (!missing) out[size_t(r)] = FExpression.Value();
    }
    return out;
}

// ---------------------------------------------------------------- channels and filters

QString MathChannelProblem(const QStringList& captions, const TMathChannel& channel)
{
    if (const QString why = channel.FieldsError(); !why.isEmpty()) return why;
    const QString caption = channel.Caption();
    // A log saved with its channels has them already.
    for (const QString& c : captions)
        if (c.trimmed().compare(caption, Qt::CaseInsensitive) == 0)
            return QStringLiteral("the log has a column \"%1\" already").arg(c);
    TLogData names; // a formula is compiled against the captions only
    names.ParamNames = captions;
    TLogFormula formula;
    if (!formula.Compile(channel.Expression, names)) return formula.Error();
    return QString();
}

QString AddMathChannel(TLogData& data, const TMathChannel& channel)
{
    if (const QString why = MathChannelProblem(data.ParamNames, channel); !why.isEmpty())
        return why;
    TLogFormula formula;
    if (!formula.Compile(channel.Expression, data)) return formula.Error();
    const QString caption = channel.Caption();
    std::vector<double> values = formula.Evaluate(data);
    const double scale = std::pow(10.0, channel.Decimals);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double& v : values) {
        if (std::isnan(v)) continue;
        const double rounded = std::nearbyint(v * scale) / scale;
        v = std::isfinite(rounded) ? rounded : v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const bool any = lo <= hi;
    data.ParamNames << caption;
    data.ParamValues.push_back(std::move(values));
    data.Minimum.push_back(any ? lo : data.RowCount() == 0 ? 0 : NoValue);
    data.Maximum.push_back(any ? hi : data.RowCount() == 0 ? 0 : NoValue);
    return QString();
}

QStringList SetMathChannels(TLogData& data, int ownColumns,
                            const std::vector<TMathChannel>& channels)
{
    const size_t own = size_t(std::clamp(ownColumns, 0, data.ColumnCount()));
    data.ParamNames = data.ParamNames.mid(0, qsizetype(own));
    data.ParamValues.resize(own);
    data.Minimum.resize(own);
    data.Maximum.resize(own);
    QStringList notes;
    for (const TMathChannel& c : channels)
        notes << AddMathChannel(data, c);
    return notes;
}

QString LogRowMask(const TLogData& data, const QString& text, std::vector<unsigned char>& mask)
{
    mask.clear();
    TLogFormula formula;
    if (!formula.Compile(text, data)) return formula.Error();
    const std::vector<double> values = formula.Evaluate(data);
    mask.resize(values.size());
    for (size_t r = 0; r < values.size(); ++r)
        mask[r] = !std::isnan(values[r]) && values[r] != 0;
    return QString();
}

namespace {

// A column usable in brackets: the first whose name starts with one of the names, in the
// order of the names; with units wanted, only a column in those units.
QString PresetColumn(const TLogData& data, std::initializer_list<const char*> names,
                     const QString& units = QString())
{
    for (const char* n : names)
        for (const QString& caption : data.ParamNames) {
            const TLogCaption c = SplitLogCaption(caption);
            if (!c.Name.startsWith(QLatin1String(n), Qt::CaseInsensitive)) continue;
            if (!units.isEmpty() && !SameLogName(c.Units, units)) continue;
            if (caption.contains(QLatin1Char(']'))) continue;
            return QLatin1Char('[') + caption.trimmed() + QLatin1Char(']');
        }
    return QString();
}

} // namespace

std::vector<TLogFilterPreset> LogFilterPresets(const TLogData& data)
{
    std::vector<TLogFilterPreset> presets;
    const QString throttle =
        PresetColumn(data, {"Throttle Opening Angle", "Accelerator Pedal Angle", "Throttle"},
                     QStringLiteral("%"));
    if (!throttle.isEmpty()) {
        presets.push_back(
            {QStringLiteral("Full throttle only"), throttle + QStringLiteral(" > 90")});
        // The change over the last second, so that one step of an 8-bit reading is not a move.
        presets.push_back({QStringLiteral("Steady state (throttle change below 5 %/s)"),
                           QStringLiteral("abs(%1 - %1@-1s) < 5").arg(throttle)});
    }
    // A closed-loop switch is on in closed loop; an OBD fuel system status is 2 there.
    if (const QString sw = PresetColumn(data, {"Closed Loop"}); !sw.isEmpty())
        presets.push_back({QStringLiteral("Closed loop only"), sw + QStringLiteral(" == 1")});
    else if (const QString status =
                 PresetColumn(data, {"Fuel System #1 Status", "Fuel System Status", "Fuel Sys"});
             !status.isEmpty())
        presets.push_back({QStringLiteral("Closed loop only"), status + QStringLiteral(" == 2")});
    return presets;
}
