/*
 * Matches names against simple star patterns and rewrites a file name's folder, prefix and
 * extension. Both are free functions with no shared state, and rewriteFileName can throw
 * EFileNameError.
 */
#include "FileNameUtils.h"

#include "EFileNameError.h"

bool wildcardMatch(const QString &pattern, const QString &value)
{
    const QString p = pattern.trimmed().toLower();
    const QString v = value.toLower();
    const QLatin1Char star('*');
    // A pattern with a star at both ends; a lone "*" counts too, because its first and last
    // character are the same star.
    if (p.size() >= 1 && p.front() == star && p.back() == star) {
        // "*" and "**": any non-empty value.
        if (p.size() <= 2)
            return !v.isEmpty();
        // For "*ab*" the middle is mid(1, 2) = "ab", looked for anywhere in the value.
        return v.contains(p.mid(1, p.size() - 2));
    }
    // For "ab*", left(2) = "ab" must begin the value; "*" alone never gets here.
    if (p.endsWith(star))
        return v.startsWith(p.left(p.size() - 1));
    if (p.startsWith(star)) {
        const QString tail = p.mid(1);
        // The length test stops "*x" from matching "x" itself, which endsWith alone would allow.
        return v.size() > tail.size() && v.endsWith(tail);
    }
    return p == v;
}

QString rewriteFileName(const QString &name, const QString &prefix, const QString &extension,
                        bool keepPrefix, bool fallback)
{
    qsizetype sep = -1;
    // The scan runs from the end, so the last separator wins: in "C:\dir\a.txt" it finds the
    // second backslash, not the colon.
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':')) {
            sep = i;
            break;
        }
    }
    if (sep < 0)
        return fallback ? name : QString();

    const QString head = name.left(sep + 1);
    // For "C:" the separator is at index 1, so head is "C:" and there is no file part to rewrite.
    if (name.at(sep) == QLatin1Char(':')) {
        if (keepPrefix)
            return head + prefix;
        if (fallback)
            return name;
        throw EFileNameError(QStringLiteral("Wrong file name!"));
    }

    if (keepPrefix)
        return head + prefix + QLatin1Char('.') + extension;

    QString file = name.mid(sep + 1);
    // The first dot splits the name, so "a.tar.gz" with extension "zip" gives base "a", current
    // extension "tar.gz", which differs, so the result is "a.zip".
    const qsizetype dot = file.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? file : file.left(dot);
    const QString currentExt = dot < 0 ? QString() : file.mid(dot + 1);
    if (dot < 0 || currentExt.compare(extension, Qt::CaseInsensitive) != 0)
        file = extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
    // For ".txt" with extension "txt" and prefix "out", the extension matches and the base is
    // empty, so the result is "out.txt".
    if (base.isEmpty())
        file = prefix + file;
    return head + file;
}
