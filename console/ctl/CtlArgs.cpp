/*
 * Parses one subcommand's arguments in a single left-to-right pass. Operands are collected in
 * order, declared flags go into the set, and value options go into both the set and the value map.
 * The first bad option stops the pass with an error text and leaves the later arguments unread.
 * intValue afterwards checks a stored value against a range and records its failure in the same
 * error text.
 */
#include "CtlArgs.h"

CtlArgs::CtlArgs(const QStringList &args, const QStringList &valueOptions, const QStringList &flags,
                 const QHash<QChar, QString> &shortForms)
{
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // A lone "-" is an operand; after "--" every argument is one, even one starting with a
        // dash.
        if (optionsEnded || a == QLatin1String("-") || !a.startsWith(QLatin1Char('-'))) {
            m_operands << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name;
        QString inlineValue;
        bool hasInline = false;
        if (a.startsWith(QLatin1String("--"))) {
            name = a.mid(2);
            // Only the first "=" splits, so "--search=a=b" gives name "search" and value "a=b".
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                inlineValue = name.mid(eq + 1);
                name.truncate(eq);
                hasInline = true;
            }
        } else if (a.size() == 2 && shortForms.contains(a.at(1))) {
            name = shortForms.value(a.at(1));
        } else {
            m_error = QStringLiteral("unknown option '%1'").arg(a);
            return;
        }
        if (flags.contains(name)) {
            if (hasInline) {
                m_error = QStringLiteral("option '--%1' takes no value").arg(name);
                return;
            }
            m_set.insert(name);
        } else if (valueOptions.contains(name)) {
            if (!hasInline) {
                if (i + 1 >= args.size()) {
                    m_error = QStringLiteral("option '--%1' needs a value").arg(name);
                    return;
                }
                // The next argument is taken whatever it looks like, so "--user --help" sets user
                // to "--help".
                inlineValue = args[++i];
            }
            m_set.insert(name);
            // Repeating an option keeps the last value.
            m_values.insert(name, inlineValue);
        } else {
            m_error = QStringLiteral("unknown option '--%1'").arg(name);
            return;
        }
    }
}

bool CtlArgs::intValue(const QString &name, int *value, int min, int max)
{
    bool ok = false;
    // An absent option reads as an empty string, which fails toInt, so it also gets the range
    // error.
    const int v = m_values.value(name).toInt(&ok);
    if (!ok || v < min || v > max) {
        m_error = QStringLiteral("option '--%1' needs a whole number from %2 to %3").arg(name).arg(min).arg(max);
        return false;
    }
    *value = v;
    return true;
}
