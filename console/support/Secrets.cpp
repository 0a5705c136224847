/*
 * Keeps a constant table of setting names and defaults indexed by Secrets::Id, and one override
 * slot per id shared by the whole process behind a single mutex. value returns the override when
 * it is non-empty and the default otherwise, so setValue with an empty text or resetAll brings the
 * default back. defaultValue and settingName read only the constant table and take no lock. An id
 * outside 0..Count-1 gives an empty text or is ignored.
 */
#include "Secrets.h"

#include <QMutex>
#include <QMutexLocker>

#include <array>

namespace {

// One row per Id in enum order: name is the setting that may replace the value, def the value used
// while no override is set.
struct Entry {
    const char *name;
    const char *def;
};

// Defaults that installed clients and existing files rely on.
constexpr std::array<Entry, Secrets::Count> kEntries{{
    {"SettingsKey", "KRW:Lhacyuzeqdix"},
    {"MemoryKey", "QJ3<M85wu9gRTo)ks"},
    {"SharedClientPassword", "kef829{}qm57"},
    {"AdminLoginPassword", "w&3RtY8Mo+kE"},
    {"MSSQLSetupPassword", "R7WKTZH-E5MVX"},
    {"FirebirdSysdbaPassword", "gatelocks"},
    {"SQLiteFilePassword", "?48Qrtbz{heklmpv#3"},
    {"MacroCipherKey", "9c1e7a04f3b28d61"},
    {"MacroCipherIV", "8070605040302010"},
}};

// Function-local statics are initialised once on first call, even when threads call at once, so
// every reader and writer shares this one mutex.
QMutex &lock()
{
    static QMutex m;
    return m;
}

std::array<QString, Secrets::Count> &overrides()
{
    static std::array<QString, Secrets::Count> o;
    return o;
}

bool valid(Secrets::Id id)
{
    return id >= 0 && id < Secrets::Count;
}

} // namespace

QString Secrets::value(Id id)
{
    if (!valid(id))
        return QString();
    QMutexLocker l(&lock());
    const QString &o = overrides()[id];
    // An empty override counts as unset, which is why an empty setValue restores the default.
    return o.isEmpty() ? QString::fromLatin1(kEntries[id].def) : o;
}

QString Secrets::defaultValue(Id id)
{
    return valid(id) ? QString::fromLatin1(kEntries[id].def) : QString();
}

QString Secrets::settingName(Id id)
{
    return valid(id) ? QString::fromLatin1(kEntries[id].name) : QString();
}

void Secrets::setValue(Id id, const QString &value)
{
    if (!valid(id))
        return;
    QMutexLocker l(&lock());
    overrides()[id] = value;
}

void Secrets::resetAll()
{
    QMutexLocker l(&lock());
    for (QString &o : overrides())
        o.clear();
}
