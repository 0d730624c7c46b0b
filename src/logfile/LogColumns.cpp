#include "LogColumns.h"

TLogCaption SplitLogCaption(const QString& captionIn)
{
    const QString caption = captionIn.trimmed();
    const qsizetype open = caption.lastIndexOf(QStringLiteral(" ("));
    if (open <= 0 || !caption.endsWith(QLatin1Char(')'))) return {caption, QString(), false};
    return {caption.left(open).trimmed(), caption.mid(open + 2, caption.size() - open - 3), true};
}

bool SameLogName(const QString& text, const QString& name)
{
    return !name.isEmpty() && text.compare(name, Qt::CaseInsensitive) == 0;
}

int LogColumnNamed(const QStringList& captions, std::initializer_list<const char*> names)
{
    for (int c = 0; c < captions.size(); ++c)
        for (const char* n : names)
            if (captions[c].trimmed().startsWith(QLatin1String(n), Qt::CaseInsensitive)) return c;
    return -1;
}
