#include "Settings.h"

#include <QHash>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

// Layout in the INI file: a key path is a QSettings group ("SOFTWARE/Morvane/Quillon"), a
// value is an entry in that group. Strings, integers and bools are stored as text, binary
// values as QByteArray ("@ByteArray(...)"), so text and binary never read as each other.
//
// Like the registry the program was designed around, key paths and value names are matched
// without regard to case, and a value may share its name with a sub-key. QSettings keeps
// one flat namespace, so a value name is escaped ('/', '\' and '%') before it becomes an
// entry, and deleting a value keeps a sub-key of the same name.

namespace {

QString NormaliseKey(const QString& key)
{
    if (!key.contains(QLatin1Char('\\')) && !key.contains(QLatin1String("//")) &&
        !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')))
        return key;
    QString k = key;
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = k.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('/'));
}

// The empty name (a key's default value) gets a form no escaped name can take.
QString EscapeName(const QString& name)
{
    if (name.isEmpty()) return QStringLiteral("%00");
    if (!name.contains(QLatin1Char('%')) && !name.contains(QLatin1Char('/')) &&
        !name.contains(QLatin1Char('\\')))
        return name;
    QString n = name;
    n.replace(QLatin1Char('%'), QStringLiteral("%25"));
    n.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    n.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return n;
}

QString UnescapeName(const QString& entry)
{
    if (entry == QStringLiteral("%00")) return QString();
    QString n = entry;
    n.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseInsensitive);
    n.replace(QStringLiteral("%5C"), QStringLiteral("\\"), Qt::CaseInsensitive);
    n.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return n;
}

QString Join(const QString& group, const QString& entry)
{
    return group.isEmpty() ? entry : group + QLatin1Char('/') + entry;
}

QStringList ChildGroups(QSettings& s, const QString& group)
{
    s.beginGroup(group);
    QStringList groups = s.childGroups();
    s.endGroup();
    return groups;
}

QStringList ChildKeys(QSettings& s, const QString& group)
{
    s.beginGroup(group);
    QStringList keys = s.childKeys();
    s.endGroup();
    return keys;
}

QString FindNoCase(const QStringList& list, const QString& wanted)
{
    if (list.contains(wanted)) return wanted;
    for (const QString& item : list)
        if (item.compare(wanted, Qt::CaseInsensitive) == 0) return item;
    return QString();
}

// Text form of a non-binary value, or a null string for a binary one.
QString TextOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QByteArray) return QString();
    if (v.typeId() == QMetaType::QStringList) // an unquoted list typed into the file by hand
        return v.toStringList().join(QLatin1Char(','));
    QString text = v.toString();
    if (text.isNull()) text = QLatin1String("");
    return text;
}

bool ParseBoolWord(const QString& text, bool& result)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        result = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        result = false;
        return true;
    }
    return false;
}

// The names of one level, as FindNoCase picks among them: the exact spelling, else the
// first (in sorted order, as QSettings lists them) that differs only in case. Sorted arrays:
// a level holds few names, and a hash table for each would cost more to build than to probe.
struct TNameSet {
    std::vector<QString> Exact;                    // sorted
    std::vector<std::pair<QString, QString>> Folded; // case-folded, sorted; the first spelling

    bool Add(const QString& name) // true when it is new
    {
        const auto at = std::lower_bound(Exact.begin(), Exact.end(), name);
        if (at != Exact.end() && *at == name) return false;
        Exact.insert(at, name);
        const QString folded = name.toCaseFolded();
        const auto f = std::lower_bound(Folded.begin(), Folded.end(), folded,
                                        [](const auto& e, const QString& k) { return e.first < k; });
        if (f == Folded.end() || f->first != folded)
            Folded.insert(f, {folded, name});
        else if (name < f->second)
            f->second = name;
        return true;
    }
    QString Find(const QString& wanted) const
    {
        if (std::binary_search(Exact.begin(), Exact.end(), wanted)) return wanted;
        const QString folded = wanted.toCaseFolded();
        const auto f = std::lower_bound(Folded.begin(), Folded.end(), folded,
                                        [](const auto& e, const QString& k) { return e.first < k; });
        return f != Folded.end() && f->first == folded ? f->second : QString();
    }
    QStringList Sorted() const { return QStringList(Exact.begin(), Exact.end()); }
};

} // namespace

struct TSettingsStore::TIndex {
    QHash<QString, TNameSet> Groups;  // a group's sub-groups (the root's under "")
    QHash<QString, TNameSet> Entries; // a group's values
    QSet<QString> Folded;             // every group's path, case-folded
    // Key paths as asked for: the group's path as spelled in the store, or none when no
    // group of that path exists in any case (it then holds no value).
    QHash<QString, std::optional<QString>> Located;
    // The last of them: readers mostly read several values of one key in a row.
    QString LastKey;
    std::optional<QString> LastGroup;

    // "a/b/c": the root holds group "a", "a" holds "b", and "a/b" the value "c".
    void Add(const QString& entry)
    {
        qsizetype from = 0;
        for (qsizetype slash; (slash = entry.indexOf(QLatin1Char('/'), from)) >= 0; from = slash + 1)
            if (Groups[from == 0 ? QString() : entry.left(from - 1)].Add(entry.mid(from, slash - from))) {
                Folded.insert(entry.left(slash).toCaseFolded());
                Located.clear(); // it may be the spelling of a path asked for before
                LastKey.clear();
                LastGroup.reset();
            }
        Entries[from == 0 ? QString() : entry.left(from - 1)].Add(entry.mid(from));
    }
    bool Exists(const QString& group) const
    {
        return Groups.contains(group) || Entries.contains(group);
    }
    static QString Find(const QHash<QString, TNameSet>& level, const QString& group,
                        const QString& wanted)
    {
        const auto it = level.constFind(group);
        return it == level.constEnd() ? QString() : it->Find(wanted);
    }
    static QStringList List(const QHash<QString, TNameSet>& level, const QString& group)
    {
        const auto it = level.constFind(group);
        return it == level.constEnd() ? QStringList() : it->Sorted();
    }
};

TSettingsStore::TSettingsStore() = default;
TSettingsStore::~TSettingsStore() = default;

TSettingsStore& TSettingsStore::Instance()
{
    static TSettingsStore store;
    return store;
}

void TSettingsStore::Open(const QString& fileName)
{
    Flush();
    FSettings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
    FInMemory = false;
    FReadOnlyFile.clear();
    FIndex.reset();
}

void TSettingsStore::OpenInMemory()
{
    FIndex.reset();
    if (FInMemory && FReadOnlyFile.isEmpty()) { // emptied, rather than made again
        FSettings->clear();
        return;
    }
    // Never synced, and behind a file nobody can make (not even root: the folder would have
    // to be under /dev/null), so the values live only in QSettings' own cache and the
    // write QSettings attempts when it is destroyed fails quietly. QSettings objects on one
    // file share their values: each store gets a name of its own.
    static int stores = 0;
    if (FMemoryName.isEmpty())
        FMemoryName = QStringLiteral("/dev/null/quillon-in-memory/%1/settings.ini").arg(++stores);
    Flush();
    FSettings = std::make_unique<QSettings>(FMemoryName, QSettings::IniFormat);
    FSettings->clear();
    FInMemory = true;
    FReadOnlyFile.clear();
}

void TSettingsStore::OpenReadOnly(const QString& fileName)
{
    OpenInMemory();
    // Read and dropped unchanged, so QSettings has nothing to write back.
    const QSettings file(fileName, QSettings::IniFormat);
    for (const QString& entry : file.allKeys())
        FSettings->setValue(entry, file.value(entry));
    FReadOnlyFile = fileName;
    FIndex.reset();
}

QString TSettingsStore::FileName() const
{
    if (!FReadOnlyFile.isEmpty()) return FReadOnlyFile;
    return FSettings ? FSettings->fileName() : DefaultFileName();
}

QString TSettingsStore::DefaultFileName()
{
    const QString env = qEnvironmentVariable("QUILLON_SETTINGS");
    if (!env.isEmpty()) return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Morvane/Quillon.ini");
}

// Opens the default file on first use when nobody chose one.
static QSettings& Store(std::unique_ptr<QSettings>& settings)
{
    if (!settings)
        settings =
            std::make_unique<QSettings>(TSettingsStore::DefaultFileName(), QSettings::IniFormat);
    return *settings;
}

const TSettingsStore::TIndex* TSettingsStore::Index() const
{
    if (!FInMemory) return nullptr;
    if (!FIndex) {
        FIndex = std::make_unique<TIndex>();
        for (const QString& entry : FSettings->allKeys())
            FIndex->Add(entry);
    }
    return FIndex.get();
}

void TSettingsStore::Added(const QString& entry)
{
    if (FIndex) FIndex->Add(entry);
}

// The group as already spelled in the store, segment by segment; segments that do not
// exist yet keep the caller's spelling.
QString TSettingsStore::ResolveGroup(const QString& key) const
{
    auto& self = const_cast<TSettingsStore&>(*this);
    QSettings& s = Store(self.FSettings);
    const TIndex* index = Index();
    QString group;
    const QStringList parts = NormaliseKey(key).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool exists = true;
    for (const QString& part : parts) {
        QString found;
        if (exists) {
            found = index ? TIndex::Find(index->Groups, group, part)
                          : FindNoCase(ChildGroups(s, group), part);
            exists = !found.isEmpty();
        }
        group = Join(group, exists ? found : part);
    }
    return group;
}

std::optional<QString> TSettingsStore::ExistingGroup(const QString& key) const
{
    const TIndex* index = Index();
    if (!index) return ResolveGroup(key); // a group that is not there lists nothing
    if (!index->LastKey.isNull() && key == index->LastKey) return index->LastGroup;
    if (const auto it = index->Located.constFind(key); it != index->Located.constEnd()) {
        FIndex->LastKey = key;
        FIndex->LastGroup = *it;
        return *it;
    }
    // A path spelled as in the store needs no walk, nor does one that is not there at all.
    const QString k = NormaliseKey(key);
    std::optional<QString> group;
    if (index->Exists(k))
        group = k;
    else if (index->Folded.contains(k.toCaseFolded()))
        group = ResolveGroup(k);
    FIndex->Located.insert(key, group);
    FIndex->LastKey = key;
    FIndex->LastGroup = group;
    return group;
}

// Full entry path of a value, or empty when the value does not exist.
QString TSettingsStore::FindEntry(const QString& key, const QString& name) const
{
    auto& self = const_cast<TSettingsStore&>(*this);
    const std::optional<QString> group = ExistingGroup(key);
    if (!group) return QString();
    const TIndex* index = Index();
    const QString entry = index ? TIndex::Find(index->Entries, *group, EscapeName(name))
                                : FindNoCase(ChildKeys(Store(self.FSettings), *group), EscapeName(name));
    return entry.isEmpty() ? QString() : Join(*group, entry);
}

QString TSettingsStore::ReadString(const QString& key, const QString& name,
                                   const QString& def) const
{
    auto& self = const_cast<TSettingsStore&>(*this);
    QSettings& s = Store(self.FSettings);
    const QString entry = FindEntry(key, name);
    if (entry.isEmpty()) return def;
    const QString text = TextOf(s.value(entry));
    return text.isNull() ? def : text;
}

int TSettingsStore::ReadInteger(const QString& key, const QString& name, int def) const
{
    const QString text = ReadString(key, name, QString()).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok) return value;
    bool b = false;
    if (ParseBoolWord(text, b)) // a bool is an integer 0 or 1
        return b ? 1 : 0;
    return def;
}

bool TSettingsStore::ReadBool(const QString& key, const QString& name, bool def) const
{
    const QString text = ReadString(key, name, QString()).trimmed();
    bool b = false;
    if (ParseBoolWord(text, b)) return b;
    bool ok = false;
    const long long value = text.toLongLong(&ok, 10);
    return ok ? value != 0 : def;
}

QByteArray TSettingsStore::ReadBinary(const QString& key, const QString& name) const
{
    auto& self = const_cast<TSettingsStore&>(*this);
    QSettings& s = Store(self.FSettings);
    const QString entry = FindEntry(key, name);
    if (entry.isEmpty()) return QByteArray();
    const QVariant v = s.value(entry);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

double TSettingsStore::ReadDouble(const QString& key, const QString& name, double def) const
{
    auto& self = const_cast<TSettingsStore&>(*this);
    QSettings& s = Store(self.FSettings);
    const QString entry = FindEntry(key, name);
    if (entry.isEmpty()) return def;
    const QVariant v = s.value(entry);
    if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray data = v.toByteArray();
        if (data.size() != 8) return def;
        const quint64 bits = qFromLittleEndian<quint64>(data.constData());
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A number typed into the file by hand.
    bool ok = false;
    const double value = TextOf(v).trimmed().toDouble(&ok);
    return ok ? value : def;
}

// The value under its existing spelling in any case, else under the key's group as spelled
// in the store.
void TSettingsStore::WriteValue(const QString& key, const QString& name, const QVariant& value)
{
    QSettings& s = Store(FSettings);
    const QString existing = FindEntry(key, name);
    const QString entry = existing.isEmpty() ? Join(ResolveGroup(key), EscapeName(name)) : existing;
    s.setValue(entry, value);
    Added(entry);
    if (!FInMemory) s.sync();
}

void TSettingsStore::WriteString(const QString& key, const QString& name, const QString& value)
{
    WriteValue(key, name, value);
}

void TSettingsStore::WriteInteger(const QString& key, const QString& name, int value)
{
    WriteString(key, name, QString::number(value));
}

void TSettingsStore::WriteBool(const QString& key, const QString& name, bool value)
{
    WriteString(key, name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void TSettingsStore::WriteBinary(const QString& key, const QString& name, const QByteArray& value)
{
    WriteValue(key, name, value);
}

void TSettingsStore::WriteDouble(const QString& key, const QString& name, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray data(8, '\0');
    qToLittleEndian<quint64>(bits, data.data());
    WriteBinary(key, name, data);
}

bool TSettingsStore::ValueExists(const QString& key, const QString& name) const
{
    return !FindEntry(key, name).isEmpty();
}

void TSettingsStore::DeleteValue(const QString& key, const QString& name)
{
    QSettings& s = Store(FSettings);
    const QString entry = FindEntry(key, name);
    if (entry.isEmpty()) return;
    // QSettings::remove also takes everything below the entry's path: keep a sub-key that
    // happens to share the value's name.
    s.beginGroup(entry);
    const QStringList below = s.allKeys();
    QList<QVariant> kept;
    for (const QString& k : below)
        kept.append(s.value(k));
    s.endGroup();
    s.remove(entry);
    FIndex.reset();
    for (qsizetype i = 0; i < below.size(); ++i)
        s.setValue(Join(entry, below[i]), kept[i]);
    if (!FInMemory) s.sync();
}

void TSettingsStore::DeleteKey(const QString& key)
{
    QSettings& s = Store(FSettings);
    const QString group = ResolveGroup(key);
    if (group.isEmpty()) // never the whole store
        return;
    // QSettings::remove also takes a value of the same name in the parent key: keep it.
    const bool sameNamedValue = s.contains(group);
    const QVariant kept = sameNamedValue ? s.value(group) : QVariant();
    s.remove(group);
    FIndex.reset();
    if (sameNamedValue) s.setValue(group, kept);
    if (!FInMemory) s.sync();
}

QStringList TSettingsStore::ValueNames(const QString& key) const
{
    auto& self = const_cast<TSettingsStore&>(*this);
    QSettings& s = Store(self.FSettings);
    QStringList names;
    const std::optional<QString> group = ExistingGroup(key);
    if (!group) return names;
    const TIndex* index = Index();
    for (const QString& entry : index ? TIndex::List(index->Entries, *group) : ChildKeys(s, *group))
        names.append(UnescapeName(entry));
    return names;
}

QStringList TSettingsStore::KeyNames(const QString& key) const
{
    auto& self = const_cast<TSettingsStore&>(*this);
    QSettings& s = Store(self.FSettings);
    const std::optional<QString> group = ExistingGroup(key);
    if (!group) return QStringList();
    const TIndex* index = Index();
    return index ? TIndex::List(index->Groups, *group) : ChildGroups(s, *group);
}

void TSettingsStore::Flush()
{
    if (FSettings && !FInMemory) FSettings->sync();
}
