/*
 * Rewrites SQL text before it reaches a back-end: expand keeps or drops the condition escapes for
 * one driver, toPositional turns named parameters into "?" markers, and skipLeadingComments
 * exposes a statement's first words. The scanners share skipQuoted, so quoted runs are copied
 * whole and never read as escapes or parameters. expandRange recurses into a kept block's body
 * with that body's end as its limit, which is how nested blocks are expanded.
 */
#include "SqlEscapes.h"

namespace {

bool startsWithAt(const QString &s, qsizetype i, QLatin1String what)
{
    // Near the end of s the slice is shorter than what, so it cannot compare equal; case is
    // ignored, so "{if " and "{FI}" match as well.
    return QStringView(s).mid(i, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Index just past the quoted run that starts at i (s[i] is the quote); a
// doubled quote stands for itself. Unterminated runs end at the text's end.
qsizetype skipQuoted(const QString &s, qsizetype i, qsizetype end, QChar close)
{
    // Steps past the opening quote; for 'a''b' at index 0 the doubled quote at 2 and 3 is jumped
    // over and 6 is returned.
    ++i;
    while (i < end) {
        if (s[i] == close) {
            if (i + 1 < end && s[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return end;
}

// Position of the "{fi}" that closes a block whose body starts at from
// (blocks may nest); -1 when there is none.
qsizetype findBlockEnd(const QString &s, qsizetype from, qsizetype end)
{
    // Depth starts at 1 for the block already opened; each inner "{IF " adds one and each "{fi}"
    // takes one away. Only single-quoted literals are skipped here.
    int depth = 1;
    qsizetype i = from;
    while (i < end) {
        const QChar c = s[i];
        if (c == u'\'') {
            i = skipQuoted(s, i, end, c);
            continue;
        }
        if (c == u'{') {
            if (startsWithAt(s, i, QLatin1String("{IF "))) {
                ++depth;
            } else if (startsWithAt(s, i, QLatin1String("{fi}"))) {
                if (--depth == 0)
                    return i;
            }
        }
        ++i;
    }
    return -1;
}

// Parses "{iif (a, x, b, y)}" starting at i. On success fills the argument
// list and returns the index after the closing brace, else -1.
qsizetype parseIif(const QString &s, qsizetype i, qsizetype end, QStringList *args)
{
    qsizetype p = i + 4; // after "{iif"
    while (p < end && s[p].isSpace())
        ++p;
    if (p >= end || s[p] != u'(')
        return -1;
    ++p;
    // Depth counts parentheses opened inside an argument, so only commas and the closing
    // parenthesis at depth 0 split arguments: "{iif (fb, f(1,2), ms, 3)}" gives fb, f(1,2), ms, 3.
    int depth = 0;
    qsizetype argStart = p;
    while (p < end) {
        const QChar c = s[p];
        if (c == u'\'' || c == u'"' || c == u'`') {
            p = skipQuoted(s, p, end, c);
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (depth == 0) {
                args->append(s.mid(argStart, p - argStart).trimmed());
                qsizetype q = p + 1;
                while (q < end && s[q].isSpace())
                    ++q;
                // Only blanks may stand between the closing parenthesis and the brace; anything
                // else returns -1 and the caller copies the text unchanged.
                if (q < end && s[q] == u'}')
                    return q + 1;
                return -1;
            }
            --depth;
        } else if (c == u',' && depth == 0) {
            args->append(s.mid(argStart, p - argStart).trimmed());
            argStart = p + 1;
        }
        ++p;
    }
    return -1;
}

void expandRange(const QString &s, qsizetype from, qsizetype end, const QString &me, QString &out)
{
    qsizetype i = from;
    while (i < end) {
        const QChar c = s[i];
        if (c == u'\'') {
            // Escapes inside string literals are data, not escapes.
            const qsizetype next = skipQuoted(s, i, end, c);
            out += QStringView(s).mid(i, next - i);
            i = next;
            continue;
        }
        if (c == u'{') {
            if (startsWithAt(s, i, QLatin1String("{IF "))) {
                // The name runs from after "{IF " to the first closing brace; when that brace or a
                // matching "{fi}" is missing within the range, the text falls through and is
                // copied as it stands.
                const qsizetype close = s.indexOf(u'}', i);
                if (close > 0 && close < end) {
                    const QString name = s.mid(i + 4, close - i - 4).trimmed();
                    const qsizetype bodyEnd = findBlockEnd(s, close + 1, end);
                    if (bodyEnd >= 0) {
                        if (name.compare(me, Qt::CaseInsensitive) == 0)
                            expandRange(s, close + 1, bodyEnd, me, out);
                        // Whether the body was kept or dropped, scanning resumes past the four
                        // characters of "{fi}".
                        i = bodyEnd + 4;
                        continue;
                    }
                }
            } else if (startsWithAt(s, i, QLatin1String("{iif"))) {
                QStringList args;
                const qsizetype next = parseIif(s, i, end, &args);
                if (next > 0) {
                    // Arguments are read as name/value pairs; the first name equal to the driver
                    // id wins, an unpaired last argument is ignored, and with no match the escape
                    // produces nothing.
                    for (qsizetype a = 0; a + 1 < args.size(); a += 2) {
                        if (args[a].compare(me, Qt::CaseInsensitive) == 0) {
                            out += args[a + 1];
                            break;
                        }
                    }
                    i = next;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
}

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

namespace SqlEscapes {

QString expand(const QString &sql, TDriverType type)
{
    if (!sql.contains(u'{'))
        return sql;
    QString out;
    out.reserve(sql.size());
    // Escape names are compared, ignoring case, with the driver id of type.
    expandRange(sql, 0, sql.size(), DbTypes::driverId(type), out);
    return out;
}

QString toPositional(const QString &sql, QStringList *names)
{
    // names is cleared first, so it is also empty when the text has no ':' and is returned as is.
    if (names)
        names->clear();
    if (!sql.contains(u':'))
        return sql;
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        qsizetype runEnd = -1;
        if (c == u'\'' || c == u'"' || c == u'`') {
            runEnd = skipQuoted(sql, i, n, c);
        } else if (c == u'[') {
            runEnd = skipQuoted(sql, i, n, QChar(u']'));
        } else if (c == u'-' && next == u'-') {
            const qsizetype nl = sql.indexOf(u'\n', i);
            runEnd = nl < 0 ? n : nl;
        } else if (c == u'/' && next == u'*') {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            runEnd = close < 0 ? n : close + 2;
        } else if (c == u':') {
            if (next == u':' || next == u'=') {
                // "::" (casts) and ":=" (assignments) are not parameters.
                runEnd = i + 2;
            } else if (isNameStart(next)) {
                // For "id = :p_1 and" the name p_1 is recorded and the whole ":p_1" becomes one
                // "?".
                qsizetype e = i + 2;
                while (e < n && isNameChar(sql[e]))
                    ++e;
                if (names)
                    names->append(sql.mid(i + 1, e - i - 1));
                out += u'?';
                i = e;
                continue;
            }
        }
        // A recognised run is copied verbatim; runEnd stays -1 for ordinary characters and for a
        // ':' followed by neither a name start nor ':' or '=', as in ":1", which are copied one
        // character at a time.
        if (runEnd > i) {
            out += QStringView(sql).mid(i, runEnd - i);
            i = runEnd;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QStringView skipLeadingComments(QStringView sql)
{
    for (;;) {
        // Trimming inside the loop lets comments follow one another; an unterminated comment
        // leaves an empty view.
        sql = sql.trimmed();
        if (sql.startsWith(u"--")) {
            const qsizetype nl = sql.indexOf(u'\n');
            sql = nl < 0 ? QStringView() : sql.mid(nl + 1);
        } else if (sql.startsWith(u"/*")) {
            const qsizetype close = sql.indexOf(u"*/");
            sql = close < 0 ? QStringView() : sql.mid(close + 2);
        } else {
            return sql;
        }
    }
}

} // namespace SqlEscapes
