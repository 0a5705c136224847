#include "VersionNumbers.h"

#include <QStringList>

QString intToVersionText(int version)
{
    if (version <= 0)
        return QString();
    const QString digits = QString::number(version);
    QStringList groups;
    int end = int(digits.size());
    while (end > 0) {
        const int begin = qMax(0, end - 3);
        // toInt drops the leading zeros of the group.
        groups.prepend(QString::number(digits.mid(begin, end - begin).toInt()));
        end = begin;
    }
    return groups.join(QLatin1Char('.'));
}

int versionToInt(const QString &text)
{
    const QStringList groups = text.trimmed().split(QLatin1Char('.'));
    QString digits = groups.first();
    for (qsizetype i = 1; i < groups.size(); ++i)
        digits += groups.at(i).rightJustified(3, QLatin1Char('0'));
    // Only plain decimal digits make a version; toInt would accept a sign.
    if (digits.isEmpty())
        return 0;
    for (const QChar c : std::as_const(digits)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}
