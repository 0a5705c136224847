#pragma once

#include <QString>
#include <QStringList>

// The rules of the Clients page (access users), without widgets: the items
// of the domain box, the names of a domain, the filters, the names that get
// access, the protected entries and the button states. Account names are
// compared ignoring letter case, as the system compares them.
namespace AccessUsersRules {

// "domain\name".
QString qualified(const QString &domain, const QString &name);
// Whether list holds name (ignoring case).
bool contains(const QStringList &list, const QString &name);
// Every name that contains filter (ignoring case); all for an empty filter.
QStringList filtered(const QStringList &names, const QString &filter);

// The domain box: the logon domain, "BUILTIN" on SQL Server, the separator
// "-" and the item that switches to typing a name by hand.
QStringList domainItems(const QString &logonDomain, bool msSql, const QString &typeByHandItem);
QString separatorItem();
// Whether the box's text names a domain to browse (not the separator, not
// the type-by-hand item, not empty).
bool isDomainChoice(const QString &text, const QString &typeByHandItem);

// The names of a domain from the directory's comma lists: on SQL Server the
// groups in front of the users, elsewhere the users only.
QStringList domainNames(const QString &groups, const QString &users, bool msSql);

// The account a typed name stands for: on SQL Server a name without "\"
// after its first character belongs to "BUILTIN".
QString typedAccount(const QString &text, bool msSql);

// The entries that can never be removed: "sa", the console's own Windows
// account, the shared client login (removing it locks every client out),
// the console's administrative login, the administrator login the console
// works with, and Firebird's "SYSDBA".
QStringList protectedAccounts(const QString &ownAccount, const QString &adminUserName);
bool isProtected(const QString &entry, const QStringList &protectedAccounts);
// The same with only "sa" and the console's own account besides the fixed
// logins (no administrator name).
bool isProtected(const QString &entry, const QString &ownAccount);

// The Add button while browsing: a current name whose account is not among
// the existing users.
bool canAddBrowsed(const QString &domain, const QString &currentName, const QStringList &existing);
// The Add button while typing: a text that is neither empty nor the prompt
// and whose account is not among the existing users.
bool canAddTyped(const QString &text, const QString &prompt, bool msSql, const QStringList &existing);

// The row to select after removing entries, the lowest removed row being
// removedRow, in a list now count rows long: that row, or the one before it
// when it is past the end; -1 for an empty list.
int rowAfterRemoval(int removedRow, int count);

} // namespace AccessUsersRules
