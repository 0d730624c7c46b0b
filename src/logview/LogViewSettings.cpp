#include "LogViewSettings.h"

#include "Settings.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

TLogViewSettings TLogViewSettings::Load(const TSettingsStore& store)
{
    TLogViewSettings s;
    s.ElapsedTimeLabels =
        store.ReadBool(QString::fromLatin1(Key), QStringLiteral("ElapsedTimeLabels"), false);
    return s;
}

void TLogViewSettings::Save(TSettingsStore& store) const
{
    store.WriteBool(QString::fromLatin1(Key), QStringLiteral("ElapsedTimeLabels"),
                    ElapsedTimeLabels);
}

namespace {

// One line per column: its caption, a tab, the text. Captions hold no tabs or line ends.
QString Lines(const QMap<QString, QString>& map)
{
    QStringList lines;
    for (auto it = map.begin(); it != map.end(); ++it)
        lines << it.key() + QLatin1Char('\t') + it.value();
    return lines.join(QLatin1Char('\n'));
}

QMap<QString, QString> FromLines(const QString& text)
{
    QMap<QString, QString> map;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0) continue;
        if (map.size() >= TLogCellTableSettings::MaxRemembered) break;
        map.insert(line.left(tab), line.mid(tab + 1));
    }
    return map;
}

} // namespace

TLogCellTableSettings TLogCellTableSettings::Load(const TSettingsStore& store)
{
    const QString key = QString::fromLatin1(Key);
    TLogCellTableSettings s;
    s.XColumn = store.ReadString(key, QStringLiteral("XColumn"));
    s.YColumn = store.ReadString(key, QStringLiteral("YColumn"));
    s.ZColumn = store.ReadString(key, QStringLiteral("ZColumn"));
    s.KnockColumn = store.ReadString(key, QStringLiteral("KnockColumn"));
    s.Statistic = std::clamp(store.ReadInteger(key, QStringLiteral("Statistic"), 0), 0, 5);
    s.Weighted = store.ReadBool(key, QStringLiteral("Weighted"), false);
    s.MinimumHits =
        std::clamp(store.ReadInteger(key, QStringLiteral("MinimumHits"), 5), 0, 1000000);
    s.Breakpoints = FromLines(store.ReadString(key, QStringLiteral("Breakpoints")));
    const QMap<QString, QString> targets =
        FromLines(store.ReadString(key, QStringLiteral("Targets")));
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        bool ok = false;
        const double v = it.value().toDouble(&ok);
        if (ok && std::isfinite(v)) s.Targets.insert(it.key(), v);
    }
    return s;
}

void TLogCellTableSettings::Save(TSettingsStore& store) const
{
    const QString key = QString::fromLatin1(Key);
    store.WriteString(key, QStringLiteral("XColumn"), XColumn);
    store.WriteString(key, QStringLiteral("YColumn"), YColumn);
    store.WriteString(key, QStringLiteral("ZColumn"), ZColumn);
    store.WriteString(key, QStringLiteral("KnockColumn"), KnockColumn);
    store.WriteInteger(key, QStringLiteral("Statistic"), Statistic);
    store.WriteBool(key, QStringLiteral("Weighted"), Weighted);
    store.WriteInteger(key, QStringLiteral("MinimumHits"), MinimumHits);
    store.WriteString(key, QStringLiteral("Breakpoints"), Lines(Breakpoints));
    QMap<QString, QString> targets;
    for (auto it = Targets.begin(); it != Targets.end(); ++it)
        targets.insert(it.key(), QString::number(it.value(), 'g', 15));
    store.WriteString(key, QStringLiteral("Targets"), Lines(targets));
}
