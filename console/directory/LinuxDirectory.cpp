/*
 * Answers the directory questions on Linux by combining the name service, winbind and the Samba
 * configuration. Qualified names ("D\n" or "n@D") are split by splitQualified, which uses
 * winbind's separator. isLocal decides whether a domain means this computer's own accounts. Group
 * and user lists come from winbind when it answers, else from the NSS entries qualified with the
 * domain. Every winbind call goes through m_options.winbind, which the constructor fills with the
 * system client when none is given.
 */
#include "LinuxDirectory.h"

#include "WinbindClient.h"

#include <QFile>
#include <QMutex>
#include <QTextStream>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

// getpwent and getgrent walk one enumeration per process: one walk at a time.
QMutex &nssMutex()
{
    static QMutex m;
    return m;
}

QStringList nssUsers()
{
    QMutexLocker lock(&nssMutex());
    QStringList out;
    // setpwent rewinds the shared enumeration, and endpwent releases it; both stay under the lock.
    setpwent();
    while (const passwd *pw = getpwent())
        out << QString::fromUtf8(pw->pw_name);
    endpwent();
    return out;
}

QStringList nssGroups()
{
    QMutexLocker lock(&nssMutex());
    QStringList out;
    setgrent();
    while (const group *gr = getgrent())
        out << QString::fromUtf8(gr->gr_name);
    endgrent();
    return out;
}

// The "workgroup" of the [global] section of a Samba configuration file.
QString sambaWorkgroup(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&f);
    bool global = true; // parameters before any section count as global
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Blank lines and lines starting with "#" or ";" are comments in the Samba format.
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            // Each section header switches the state: only lines under "[global]" (in any case)
            // are read until the next header.
            global = line.compare(QLatin1String("[global]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!global || eq < 0)
            continue;
        // For example, "Workgroup = HOME" gives "HOME": the key is matched case-insensitively and
        // both sides are trimmed.
        if (line.left(eq).trimmed().compare(QLatin1String("workgroup"), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

QString joined(const QStringList &names)
{
    return names.join(QLatin1Char(','));
}

} // namespace

LinuxDirectory::LinuxDirectory() : LinuxDirectory(Options()) {}

LinuxDirectory::LinuxDirectory(Options options) : m_options(std::move(options))
{
    // From here on m_options.winbind is never null, so the methods call it without checking.
    if (!m_options.winbind)
        m_options.winbind = WinbindClient::system();
}

LinuxDirectory::~LinuxDirectory() = default;

QString LinuxDirectory::loginName() const
{
    // sysconf gives -1 when the system sets no limit; 16384 bytes then serves as the buffer size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(size_t(size), 0);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromUtf8(found->pw_name);
    // Without a passwd entry for the effective user, the USER variable of the environment is the
    // name.
    return qEnvironmentVariable("USER");
}

QChar LinuxDirectory::separator() const
{
    // Asks winbind each time; when it does not answer, names are split at a backslash.
    if (const auto d = m_options.winbind->details())
        return d->separator;
    return QLatin1Char('\\');
}

bool LinuxDirectory::splitQualified(const QString &qualified, QString *domain, QString *name) const
{
    const qsizetype sep = qualified.indexOf(separator());
    // The separator is tried first, and only a separator after at least one character counts.
    // "CORP\alice" gives CORP and alice, while "\alice" falls through to the "@" test.
    if (sep > 0) {
        *domain = qualified.left(sep);
        *name = qualified.mid(sep + 1);
        return true;
    }
    // The last "@" splits, so "alice@CORP" gives domain CORP and name alice.
    const qsizetype at = qualified.lastIndexOf(u'@');
    if (at > 0) {
        *domain = qualified.mid(at + 1);
        *name = qualified.left(at);
        return true;
    }
    return false;
}

QString LinuxDirectory::GetLogonDomain() const
{
    // A domain account: the domain its login name carries, else the one
    // winbind serves it from (its names may come without domain part).
    const QString login = loginName();
    QString domain;
    QString name;
    if (splitQualified(login, &domain, &name))
        return domain;
    // A name that carries no domain part may still be a winbind account ("use default domain"),
    // served from winbind's domain.
    if (const auto served = m_options.winbind->accountDomain(login); served && !served->isEmpty())
        return *served;
    // A local account logs on to this computer, by its name: what Windows
    // shows for a local account (never the workgroup).
    return GetComputerNetName();
}

QString LinuxDirectory::GetCurrentUserName() const
{
    QString domain;
    QString name = loginName();
    QString plain;
    if (splitQualified(name, &domain, &plain))
        name = plain;
    // The name is cut to the 256 characters the interface promises.
    return name.left(256);
}

QString LinuxDirectory::GetComputerNetName() const
{
    QString host = m_options.hostName;
    if (host.isEmpty()) {
        char buffer[256] = {};
        // Reading at most 255 bytes into a zeroed buffer keeps a terminating zero even when the
        // name is cut.
        if (gethostname(buffer, sizeof buffer - 1) == 0)
            host = QString::fromUtf8(buffer);
    }
    // Only the first label counts, so "pc1.lan" becomes "pc1", then at most 16 characters.
    const qsizetype dot = host.indexOf(u'.');
    if (dot >= 0)
        host.truncate(dot);
    return host.left(16);
}

QString LinuxDirectory::GetDomainName() const
{
    if (const auto d = m_options.winbind->details(); d && !d->netbiosDomain.isEmpty())
        return d->netbiosDomain;
    const QString workgroup = sambaWorkgroup(m_options.sambaConfig);
    // When neither winbind nor the Samba file names a workgroup, the result is "WORKGROUP".
    return workgroup.isEmpty() ? QStringLiteral("WORKGROUP") : workgroup;
}

QString LinuxDirectory::GetDomainControllerName(const QString &domain) const
{
    // An empty domain means this computer's own domain or workgroup.
    const QString d = domain.isEmpty() ? GetDomainName() : domain;
    if (isBuiltin(d) || d.isEmpty())
        return QString();
    const std::optional<QString> dc = m_options.winbind->domainController(d);
    if (!dc || dc->isEmpty())
        return QString();
    QString name = *dc;
    // Leading backslashes are stripped and exactly two put back, so "DC1" and "\\DC1" both give
    // "\\DC1".
    while (name.startsWith(u'\\'))
        name.remove(0, 1);
    return name.isEmpty() ? QString() : QStringLiteral("\\\\") + name;
}

bool LinuxDirectory::isLocal(const QString &domain) const
{
    if (domain.compare(GetComputerNetName(), Qt::CaseInsensitive) == 0)
        return true;
    // The workgroup counts as local only while it has no controller, that is, outside a domain.
    return domain.compare(GetDomainName(), Qt::CaseInsensitive) == 0 && GetDomainControllerName(domain).isEmpty();
}

QStringList LinuxDirectory::localNames(const QStringList &entries) const
{
    QStringList out;
    QString domain;
    QString name;
    for (const QString &e : entries) {
        // Only unqualified entries are local, so domain accounts enumerated by NSS are left out.
        if (!splitQualified(e, &domain, &name))
            out << e;
    }
    return out;
}

QStringList LinuxDirectory::namesOfDomain(const QStringList &entries, const QString &domain) const
{
    QStringList out;
    QString d;
    QString name;
    for (const QString &e : entries) {
        if (splitQualified(e, &d, &name) && d.compare(domain, Qt::CaseInsensitive) == 0)
            out << name;
    }
    return out;
}

QStringList LinuxDirectory::withoutDomain(const QStringList &names, const QString &domain) const
{
    QStringList out;
    out.reserve(names.size());
    QString d;
    QString name;
    for (const QString &n : names)
        out << (splitQualified(n, &d, &name) && d.compare(domain, Qt::CaseInsensitive) == 0 ? name : n);
    return out;
}

QString LinuxDirectory::GetDomainGroups(const QString &domain) const
{
    // BUILTIN lists this computer's own NSS groups.
    if (isBuiltin(domain))
        return joined(localNames(nssGroups()));
    // This computer's name and a workgroup have no groups of their own.
    if (domain.isEmpty() || isLocal(domain))
        return QString();
    QStringList groups;
    if (const auto listed = m_options.winbind->groups(domain))
        groups = withoutDomain(*listed, domain);
    else
        groups = namesOfDomain(nssGroups(), domain);
    // A lone "None" is the placeholder group of a computer outside a domain.
    if (groups.size() == 1 && groups.first().compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
        return QString();
    return joined(groups);
}

QString LinuxDirectory::GetDomainUsers(const QString &domain) const
{
    // BUILTIN holds no user accounts, and an empty domain is not looked up.
    if (isBuiltin(domain) || domain.isEmpty())
        return QString();
    if (isLocal(domain))
        return joined(localNames(nssUsers()));
    if (const auto listed = m_options.winbind->users(domain))
        return joined(withoutDomain(*listed, domain));
    return joined(namesOfDomain(nssUsers(), domain));
}
