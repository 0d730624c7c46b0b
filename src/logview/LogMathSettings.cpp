#include "LogMathSettings.h"

#include "Settings.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

TLogMathSettings TLogMathSettings::Load(const TSettingsStore& store)
{
    const QString key = QString::fromLatin1(Key);
    static const QRegularExpression pattern(QStringLiteral("^Channel([1-9][0-9]{0,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    std::vector<std::pair<int, QString>> numbered;
    for (const QString& sub : store.KeyNames(key))
        if (const auto m = pattern.match(sub); m.hasMatch())
            numbered.emplace_back(m.captured(1).toInt(), sub);
    std::sort(numbered.begin(), numbered.end());
    TLogMathSettings s;
    for (const auto& [number, sub] : numbered) {
        if (int(s.Channels.size()) >= MaxChannels) break;
        const QString at = key + QLatin1Char('/') + sub;
        TMathChannel c;
        c.Name = store.ReadString(at, QStringLiteral("Name")).trimmed();
        c.Units = store.ReadString(at, QStringLiteral("Units")).trimmed();
        c.Decimals = std::clamp(store.ReadInteger(at, QStringLiteral("Decimals"), 2), 0,
                                TMathChannel::MaxDecimals);
        c.Expression = store.ReadString(at, QStringLiteral("Expression")).trimmed();
        if (c.Expression.isEmpty() || !c.FieldsError().isEmpty()) continue;
        // One channel per caption: the first stored wins.
        const bool twice = std::any_of(s.Channels.begin(), s.Channels.end(), [&](const auto& o) {
            return o.Caption().compare(c.Caption(), Qt::CaseInsensitive) == 0;
        });
        if (!twice) s.Channels.push_back(c);
    }
    return s;
}

void TLogMathSettings::Save(TSettingsStore& store) const
{
    const QString key = QString::fromLatin1(Key);
    store.DeleteKey(key);
    int n = 0;
    for (const TMathChannel& c : Channels) {
        if (++n > MaxChannels) break;
        const QString at = key + QStringLiteral("/Channel") + QString::number(n);
        store.WriteString(at, QStringLiteral("Name"), c.Name.trimmed());
        store.WriteString(at, QStringLiteral("Units"), c.Units.trimmed());
        store.WriteInteger(at, QStringLiteral("Decimals"), c.Decimals);
        store.WriteString(at, QStringLiteral("Expression"), c.Expression.trimmed());
    }
}
