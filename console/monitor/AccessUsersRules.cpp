/*
 * Widget-free helpers for the Clients page: the domain box items and choices, the split of the
 * directory's lists, qualified and typed account names, filters, protected entries and button
 * states. Names are compared through contains, which ignores case.
 */
#include "AccessUsersRules.h"

#include "AnyDBDataU.h"

#include "DirectoryService.h"

namespace AccessUsersRules {

QString qualified(const QString &domain, const QString &name)
{
    return domain + QLatin1Char('\\') + name;
}

bool contains(const QStringList &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

// An empty filter returns the list unchanged; otherwise substring matches ignoring case, in their
// order.
QStringList filtered(const QStringList &names, const QString &filter)
{
    if (filter.isEmpty())
        return names;
    QStringList out;
    for (const QString &n : names) {
        if (n.contains(filter, Qt::CaseInsensitive))
            out << n;
    }
    return out;
}

QString separatorItem()
{
    return QStringLiteral("-");
}

QStringList domainItems(const QString &logonDomain, bool msSql, const QString &typeByHandItem)
{
    QStringList items{logonDomain};
    if (msSql)
        items << DirectoryService::builtinDomain();
    items << separatorItem() << typeByHandItem;
    return items;
}

bool isDomainChoice(const QString &text, const QString &typeByHandItem)
{
    return !text.isEmpty() && text != separatorItem() && text != typeByHandItem;
}

QStringList domainNames(const QString &groups, const QString &users, bool msSql)
{
    QStringList names;
    if (msSql)
        names = groups.split(QLatin1Char(','), Qt::SkipEmptyParts);
    names += users.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return names;
}

QString typedAccount(const QString &text, bool msSql)
{
    // The search starts at index 1, so a leading backslash does not count: "\bob" becomes
    // BUILTIN's "\bob" entry, while "CORP\bob" stays as typed.
    if (msSql && text.indexOf(QLatin1Char('\\'), 1) < 0)
        return qualified(DirectoryService::builtinDomain(), text);
    return text;
}

QStringList protectedAccounts(const QString &ownAccount, const QString &adminUserName)
{
    QStringList names{QStringLiteral("sa"), TAnyDBData::sharedClientUser(), TAnyDBData::adminLoginUser(),
                      QStringLiteral("SYSDBA")};
    // Names are trimmed and blank ones skipped, so an empty own account or administrator name adds
    // nothing.
    for (const QString &name : {ownAccount.trimmed(), adminUserName.trimmed()}) {
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

bool isProtected(const QString &entry, const QStringList &protectedAccounts)
{
    // The entry is trimmed and case ignored, so " SA " matches "sa".
    return contains(protectedAccounts, entry.trimmed());
}

bool isProtected(const QString &entry, const QString &ownAccount)
{
    return isProtected(entry, protectedAccounts(ownAccount, QString()));
}

bool canAddBrowsed(const QString &domain, const QString &currentName, const QStringList &existing)
{
    return !currentName.isEmpty() && !contains(existing, qualified(domain, currentName));
}

bool canAddTyped(const QString &text, const QString &prompt, bool msSql, const QStringList &existing)
{
    return !text.isEmpty() && text != prompt && !contains(existing, typedAccount(text, msSql));
}

int rowAfterRemoval(int removedRow, int count)
{
    if (count <= 0)
        return -1;
    // With removedRow 4 and count 4 the result is 3; with removedRow 2 and count 3 it stays 2.
    return removedRow < count ? removedRow : count - 1;
}

} // namespace AccessUsersRules
