#include "UserDerived.h"

#include "Settings.h"

#include <QSet>

#include <algorithm>

namespace {

const QString Root = QStringLiteral("SOFTWARE/Morvane/Quillon/DerivedParameters");

} // namespace

QString UserDerivedTextError(const QString& what, const QString& text, bool required)
{
    const QString t = text.trimmed();
    if (required && t.isEmpty()) return QStringLiteral("The %1 is empty").arg(what);
    if (t.size() > MaxUserDerivedText)
        return QStringLiteral("The %1 is longer than %2 characters")
            .arg(what)
            .arg(MaxUserDerivedText);
    // A log heading is one comma-separated field: no separators, quotes or line breaks.
    for (QChar c : t)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char(';') ||
            c == QLatin1Char('\t') || c.category() == QChar::Other_Control)
            return QStringLiteral("The %1 may not hold commas, semicolons, quotes or tabs")
                .arg(what);
    if (what == QLatin1String("units") &&
        (t.contains(QLatin1Char('(')) || t.contains(QLatin1Char(')'))))
        return QStringLiteral("The units may not hold brackets");
    return QString();
}

std::vector<TUserDerived> LoadUserDerived(const TSettingsStore& store)
{
    QStringList keys = store.KeyNames(Root);
    // Numbered sub-keys in their number's order; anything else after them, by name.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        bool okA = false, okB = false;
        const int na = a.toInt(&okA), nb = b.toInt(&okB);
        if (okA != okB) return okA;
        return okA ? na < nb : a < b;
    });
    std::vector<TUserDerived> out;
    QSet<QString> names;
    for (const QString& k : keys) {
        if (int(out.size()) >= MaxUserDerived) break;
        const QString key = Root + QLatin1Char('/') + k;
        TUserDerived d;
        d.Name = store.ReadString(key, QStringLiteral("Name")).trimmed();
        d.Units = store.ReadString(key, QStringLiteral("Units")).trimmed();
        d.Decimals = std::clamp(store.ReadInteger(key, QStringLiteral("Decimals"), 2), 0,
                                MaxUserDerivedDecimals);
        d.Expr = store.ReadString(key, QStringLiteral("Expression")).trimmed();
        if (d.Expr.isEmpty() || d.Expr.size() > 4096) continue;
        if (!UserDerivedTextError(QStringLiteral("name"), d.Name, true).isEmpty()) continue;
        if (!UserDerivedTextError(QStringLiteral("units"), d.Units, false).isEmpty()) continue;
        if (names.contains(d.Name.toLower())) continue;
        names.insert(d.Name.toLower());
        out.push_back(std::move(d));
    }
    return out;
}

void SaveUserDerived(TSettingsStore& store, const std::vector<TUserDerived>& params)
{
    store.DeleteKey(Root);
    for (size_t i = 0; i < params.size(); ++i) {
        const QString key = Root + QStringLiteral("/%1").arg(i + 1);
        store.WriteString(key, QStringLiteral("Name"), params[i].Name);
        store.WriteString(key, QStringLiteral("Units"), params[i].Units);
        store.WriteInteger(key, QStringLiteral("Decimals"), params[i].Decimals);
        store.WriteString(key, QStringLiteral("Expression"), params[i].Expr);
    }
    store.Flush();
}
