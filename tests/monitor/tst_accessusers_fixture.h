#pragma once

// Shared by the Clients page suites: a directory with a fixed domain, and
// the page with its messages recorded instead of shown.

#include "AccessUsersPage.h"
#include "DirectoryService.h"

#include <QComboBox>
#include <QListWidget>
#include <QStringList>
#include <QtTest>

namespace AccessUsersFixture {

// Domain "CORP" (the logon domain, the current user "admin") with one group
// and three users; "BUILTIN" with two local groups; any other domain empty.
class StubDirectory : public DirectoryService
{
public:
    QString logonDomain = QStringLiteral("CORP");
    QString users = QStringLiteral("alice,bob,carol");
    QString GetLogonDomain() const override { return logonDomain; }
    QString GetCurrentUserName() const override { return QStringLiteral("admin"); }
    QString GetComputerNetName() const override { return QStringLiteral("HOST"); }
    QString GetDomainName() const override { return logonDomain; }
    QString GetDomainControllerName(const QString &) const override { return QString(); }
    QString GetDomainGroups(const QString &domain) const override
    {
        if (isBuiltin(domain))
            return QStringLiteral("Administrators,Users");
        return domain.compare(logonDomain, Qt::CaseInsensitive) == 0 ? QStringLiteral("Domain Users") : QString();
    }
    QString GetDomainUsers(const QString &domain) const override
    {
        return domain.compare(logonDomain, Qt::CaseInsensitive) == 0 ? users : QString();
    }
};

class RecordingPage : public AccessUsersPage
{
public:
    using AccessUsersPage::AccessUsersPage;
    QStringList messages;

protected:
    void showMessage(const QString &text) override { messages << text; }
};

inline QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

inline QListWidgetItem *item(const QListWidget *list, const QString &text)
{
    // Names compare ignoring case (Firebird keeps user names in upper case).
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchFixedString);
    return found.isEmpty() ? nullptr : found.first();
}

// Chooses a domain item as the drop-down's close-up does and waits for its names.
inline void chooseDomain(AccessUsersPage &page, int index)
{
    page.domainCombo()->setCurrentIndex(index);
    Q_EMIT page.domainCombo()->activated(index);
    QTRY_VERIFY(!page.lookupPending());
}

// Selects exactly these names of a list.
inline void select(QListWidget *list, const QStringList &names)
{
    list->clearSelection();
    for (const QString &n : names) {
        QListWidgetItem *i = item(list, n);
        QVERIFY2(i, qPrintable(n));
        list->setCurrentItem(i, QItemSelectionModel::Select);
    }
}

} // namespace AccessUsersFixture
