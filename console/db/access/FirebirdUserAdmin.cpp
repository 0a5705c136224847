/*
 * Manages the server's users with SQL user management statements run through a DbBackend.
 * setUser() and deleteUser() build a statement from the quoted name and password and hand it to
 * run(); users() reads SEC$USERS, and userExists() searches that list. Each operation opens its
 * own transaction and statement and destroys the statement before committing.
 */
#include "FirebirdUserAdmin.h"

#include "DbBackend.h"

FirebirdUserAdmin::FirebirdUserAdmin(DbBackend *backend) : m_backend(backend) {}

QString FirebirdUserAdmin::quotedUserName(const QString &name)
{
    // Example: ` ann"x` becomes `"ANN""X"`, so a quote inside a name stays part of the identifier.
    QString n = name.trimmed().toUpper();
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString FirebirdUserAdmin::quotedString(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Each change runs in a transaction of its own: user management statements
// take effect on commit.
void FirebirdUserAdmin::run(const QString &sql)
{
    auto tx = m_backend->createTransaction(TransactionOptions());
    auto st = m_backend->createStatement(tx.get());
    st->prepare(sql);
    st->execute({});
    // The statement is destroyed before the commit, while the transaction it runs in still exists.
    st.reset();
    tx->commit();
}

QStringList FirebirdUserAdmin::users()
{
    auto tx = m_backend->createTransaction(TransactionOptions());
    auto st = m_backend->createStatement(tx.get());
    st->prepare(QStringLiteral("SELECT SEC$USER_NAME FROM SEC$USERS ORDER BY SEC$USER_NAME"));
    st->execute({});
    QStringList names;
    while (st->fetch())
        names.append(st->value(0).toString().trimmed());
    st.reset();
    tx->commit();
    return names;
}

bool FirebirdUserAdmin::userExists(const QString &name)
{
    const QString wanted = name.trimmed();
    const QStringList all = users();
    for (const QString &n : all) {
        // Case-insensitive, so "ann" matches a stored "ANN".
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void FirebirdUserAdmin::setUser(const QString &name, const QString &password, bool adminRole)
{
    // Example: setUser("bob", "it's", true) gives CREATE OR ALTER USER "BOB" PASSWORD 'it''s'
    // GRANT ADMIN ROLE.
    QString sql = QStringLiteral("CREATE OR ALTER USER %1 PASSWORD %2").arg(quotedUserName(name), quotedString(password));
    if (adminRole)
        sql += QStringLiteral(" GRANT ADMIN ROLE");
    run(sql);
}

void FirebirdUserAdmin::deleteUser(const QString &name)
{
    run(QStringLiteral("DROP USER %1").arg(quotedUserName(name)));
}
