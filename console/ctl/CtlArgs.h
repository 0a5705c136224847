#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The options and operands of one subcommand: "--name value", "--name=value"
// and "-x" for the options declared, the rest as operands ("--" ends the
// options). An option that is not declared, or one that lacks its value, is
// an error (errorText()).
class CtlArgs
{
public:
    // valueOptions: options that take a value; flags: options without one.
    // Short forms map a letter to a long name ({'y', "yes"}).
    CtlArgs(const QStringList &args, const QStringList &valueOptions, const QStringList &flags,
            const QHash<QChar, QString> &shortForms = {});

    bool ok() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }

    bool isSet(const QString &name) const { return m_set.contains(name); }
    QString value(const QString &name) const { return m_values.value(name); }
    // An integer value; false (and errorText) when it is not one.
    bool intValue(const QString &name, int *value, int min, int max);
    const QStringList &operands() const { return m_operands; }

private:
    QSet<QString> m_set;
    QHash<QString, QString> m_values;
    QStringList m_operands;
    QString m_error;
};
