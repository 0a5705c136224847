#include "RichTextReferences.h"

#include "PhraseReferences.h"

#include <QList>

namespace {

// The item types whose data lines hold no document of their own: break,
// checkpoint, picture, hotspot, control, bullet, background, document
// properties, hot picture, list marker, tab, label, numbering sequence,
// note reference. Everything else (tables, notes, text boxes, types this
// reader does not know) makes the document unreadable for it.
const QList<int> SimpleItemTypes = {-1, -2, -3, -4, -5, -6, -7, -9, -10, -11, -12, -200, -202, -205};

constexpr int VersionRecord = -8;
constexpr int UnicodeOption = 8;
const QString MacroTag = QStringLiteral("[MACRO]");

// One line of the document without its end, and its end as it was.
struct Line {
    QByteArray text;
    QByteArray end; // "\r\n", "\n" or empty at the end of the document
};

bool nextLine(const QByteArray &doc, qsizetype *pos, Line *line)
{
    if (*pos >= doc.size())
        return false;
    const qsizetype nl = doc.indexOf('\n', *pos);
    const qsizetype stop = nl < 0 ? doc.size() : nl;
    qsizetype textEnd = stop;
    if (textEnd > *pos && doc.at(textEnd - 1) == '\r')
        --textEnd;
    line->text = doc.mid(*pos, textEnd - *pos);
    line->end = doc.mid(textEnd, (nl < 0 ? doc.size() : nl + 1) - textEnd);
    *pos = nl < 0 ? doc.size() : nl + 1;
    return true;
}

// A token of a header line: its bytes as written; quoted strings keep
// their quotes.
QList<QByteArray> headerTokens(const QByteArray &line, bool *ok)
{
    QList<QByteArray> tokens;
    *ok = true;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line.at(i) == ' ') {
            ++i;
            continue;
        }
        qsizetype start = i;
        if (line.at(i) == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    *ok = false;
                    return tokens;
                }
                if (line.at(i) == '"') {
                    if (i + 1 < line.size() && line.at(i + 1) == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else {
            while (i < line.size() && line.at(i) != ' ')
                ++i;
        }
        tokens << line.mid(start, i - start);
    }
    return tokens;
}

bool isInteger(const QByteArray &token, int *value)
{
    bool ok = false;
    const int v = token.toInt(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

bool isQuoted(const QByteArray &token)
{
    return token.size() >= 2 && token.startsWith('"') && token.endsWith('"');
}

// Text lines may hold any byte but NUL and the line ends; the data of
// other items only printable ones (their binary forms are not followed).
bool isTextLine(const QByteArray &line)
{
    return !line.contains('\0') && !line.contains('\r');
}

bool isPrintableLine(const QByteArray &line)
{
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t')
            return false;
    }
    return true;
}

bool isHexUnicode(const QByteArray &line)
{
    if (line.size() % 4 != 0)
        return false;
    for (const char c : line) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QString fromHexUnicode(const QByteArray &line)
{
    QString text;
    text.reserve(line.size() / 4);
    for (qsizetype i = 0; i < line.size(); i += 4)
        text.append(QChar(char16_t(line.mid(i, 4).toUShort(nullptr, 16))));
    return text;
}

QByteArray toHexUnicode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 4);
    for (const QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

// A quoted string of a header: quotes doubled inside; characters 1 and 2
// stand for CR and LF; UTF-8 from version 1.3.1, single bytes before.
std::optional<QString> unquote(const QByteArray &token, bool utf8)
{
    QByteArray inner = token.mid(1, token.size() - 2);
    inner.replace("\"\"", "\"");
    QString text;
    if (utf8) {
        text = QString::fromUtf8(inner);
        if (text.toUtf8() != inner)
            return std::nullopt; // not UTF-8: it could not be written back as it was
    } else {
        text = QString::fromLatin1(inner);
    }
    text.replace(QChar(1), QChar(u'\r')).replace(QChar(2), QChar(u'\n'));
    return text;
}

QByteArray quote(QString text, bool utf8)
{
    text.replace(QChar(u'\r'), QChar(1)).replace(QChar(u'\n'), QChar(2));
    QByteArray inner = utf8 ? text.toUtf8() : text.toLatin1();
    inner.replace("\"", "\"\"");
    return '"' + inner + '"';
}

} // namespace

std::optional<QByteArray> RichTextReferences::walk(const QByteArray &document,
                                                   const std::function<int(QString &)> &edit, int *edits)
{
    *edits = 0;
    QByteArray out;
    out.reserve(document.size());
    bool utf8Strings = false;
    qsizetype pos = 0;
    Line header;
    while (nextLine(document, &pos, &header)) {
        if (header.text.isEmpty() && pos >= document.size()) {
            out += header.text + header.end; // an empty last line
            break;
        }
        bool ok = false;
        QList<QByteArray> tokens = headerTokens(header.text, &ok);
        int style = 0;
        if (!ok || tokens.isEmpty())
            return std::nullopt;
        const bool textStyle = isQuoted(tokens[0]) || (isInteger(tokens[0], &style) && style >= 0);
        if (!textStyle && !isInteger(tokens[0], &style))
            return std::nullopt;

        if (!textStyle && style == VersionRecord) {
            // "-8 <version> <subversion> [<subsubversion>]"
            QList<int> v;
            for (qsizetype i = 1; i < tokens.size(); ++i) {
                int n = 0;
                if (!isInteger(tokens[i], &n))
                    return std::nullopt;
                v << n;
            }
            if (v.size() < 2)
                return std::nullopt;
            utf8Strings = v[0] > 1 || (v[0] == 1 && (v[1] > 3 || (v[1] == 3 && v.value(2) >= 1)));
            out += header.text + header.end;
            continue;
        }

        int lineCount = 0;
        int options = 0;
        if (tokens.size() < 6 || !isInteger(tokens[1], &lineCount) || lineCount < 0
            || !isInteger(tokens[3], &options) || !isInteger(tokens[4], nullptr))
            return std::nullopt;
        if (!textStyle && !SimpleItemTypes.contains(style))
            return std::nullopt;

        // The tag: a macro item keeps its references in it.
        bool macro = false;
        if (isQuoted(tokens[5])) {
            const std::optional<QString> tag = unquote(tokens[5], utf8Strings);
            if (!tag)
                return std::nullopt;
            macro = textStyle && tag->startsWith(MacroTag);
            if (macro) {
                QString edited = *tag;
                const int n = edit(edited);
                if (n > 0) {
                    *edits += n;
                    tokens[5] = quote(edited, utf8Strings);
                    header.text = tokens.join(' ');
                }
            }
        }
        out += header.text + header.end;

        for (int i = 0; i < lineCount; ++i) {
            Line data;
            if (!nextLine(document, &pos, &data))
                return std::nullopt;
            if (!textStyle) {
                if (!isPrintableLine(data.text))
                    return std::nullopt;
            } else if (options & UnicodeOption) {
                // Hexadecimal code units; Unicode stored raw is not followed.
                if (!isHexUnicode(data.text))
                    return std::nullopt;
                if (!macro) {
                    QString text = fromHexUnicode(data.text);
                    const int n = edit(text);
                    if (n > 0) {
                        *edits += n;
                        data.text = toHexUnicode(text);
                    }
                }
            } else {
                if (!isTextLine(data.text))
                    return std::nullopt;
                if (!macro) {
                    // Single-byte text: the references' characters are the
                    // same in every code page, the other bytes pass as they are.
                    QString text = QString::fromLatin1(data.text);
                    const int n = edit(text);
                    if (n > 0) {
                        *edits += n;
                        data.text = text.toLatin1();
                    }
                }
            }
            out += data.text + data.end;
        }
    }
    return out;
}

int RichTextReferences::rewrite(QByteArray &document, const QString &marker, const QHash<QString, QString> &newIds)
{
    int edits = 0;
    const std::optional<QByteArray> rebuilt = walk(
        document, [&](QString &text) { return PhraseReferences::rewrite(text, marker, newIds); }, &edits);
    if (!rebuilt)
        return -1;
    if (edits > 0)
        document = *rebuilt;
    return edits;
}

bool RichTextReferences::collect(const QByteArray &document, const QString &marker, QSet<QString> &ids)
{
    int edits = 0;
    return walk(
               document,
               [&](QString &text) {
                   PhraseReferences::collect(text, marker, ids);
                   return 0;
               },
               &edits)
        .has_value();
}
