/*
 * Writes rows in one of three formats. JSON and CSV rows go to the stream as soon as row is
 * called, while the plain table holds every row's cells until end, which needs them all to find
 * each column's width. The constructor writes the opening of JSON or the CSV header, row formats
 * one row per call, and end closes the JSON array or prints the table. end comes after the last
 * row and does nothing a second time. Values missing at the end of a row are written as null or
 * left empty.
 */
#include "CtlTable.h"

#include <QMetaType>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Appends an integer or a double (the shortest text that reads back as the
// same number) without a temporary string.
template<typename T>
void appendNumber(QString &out, T value)
{
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(QLatin1StringView(buffer, r.ptr - buffer));
}

void appendJsonString(QString &out, QStringView text)
{
    out += u'"';
    qsizetype plainFrom = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out += text.mid(plainFrom, i - plainFrom);
        switch (c) {
        case u'"': out += QLatin1StringView("\\\""); break;
        case u'\\': out += QLatin1StringView("\\\\"); break;
        case u'\n': out += QLatin1StringView("\\n"); break;
        case u'\r': out += QLatin1StringView("\\r"); break;
        case u'\t': out += QLatin1StringView("\\t"); break;
        default: out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')); break;
        }
        plainFrom = i + 1;
    }
    out += text.mid(plainFrom);
    out += u'"';
}

void appendJsonValue(QString &out, const QVariant &value)
{
    // Invalid and null values both become null before the type is looked at.
    if (!value.isValid() || value.isNull()) {
        out += QLatin1StringView("null");
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out += value.toBool() ? QLatin1StringView("true") : QLatin1StringView("false");
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    // UInt fits in a long long, so it shares the signed path; only ULongLong needs the unsigned
    // one.
    case QMetaType::UInt:
        appendNumber(out, value.toLongLong());
        return;
    case QMetaType::ULongLong:
        appendNumber(out, value.toULongLong());
        return;
    case QMetaType::Double: {
        const double d = value.toDouble();
        // JSON has no NaN or infinity, so those values become null.
        if (std::isfinite(d))
            appendNumber(out, d);
        else
            out += QLatin1StringView("null");
        return;
    }
    case QMetaType::QString:
        appendJsonString(out, *static_cast<const QString *>(value.constData()));
        return;
    // Other types are written as their text, so they become JSON strings.
    default:
        appendJsonString(out, value.toString());
        return;
    }
}

bool needsCsvQuotes(QStringView text)
{
    for (const QChar c : text) {
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

void appendCsvField(QString &out, QStringView text)
{
    if (!needsCsvQuotes(text)) {
        out += text;
        return;
    }
    // The field is put in quotes with each quote doubled; for example, a"b becomes "a""b".
    out += u'"';
    for (const QChar c : text) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

} // namespace

CtlTable::CtlTable(QTextStream &out, Format format, QList<Column> columns)
    : m_out(out)
    , m_format(format)
    , m_columns(std::move(columns))
{
    if (m_format == Format::Json) {
        // Each field's key, written once here and copied into every row.
        for (int i = 0; i < m_columns.size(); ++i) {
            // Every key but the first carries its separating comma, as in ,"name": , so a row is
            // just keys and values appended in turn.
            QString key = i ? QStringLiteral(",") : QString();
            appendJsonString(key, m_columns[i].key);
            key += u':';
            m_jsonKeys << key;
        }
        m_out << '[';
    } else if (m_format == Format::Csv) {
        QString header;
        for (int i = 0; i < m_columns.size(); ++i) {
            if (i)
                header += u',';
            appendCsvField(header, m_columns[i].key);
        }
        // CSV lines end in CRLF, the header included.
        m_out << header << "\r\n";
    }
}

void CtlTable::writeJsonString(QTextStream &out, const QString &text)
{
    QString literal;
    appendJsonString(literal, text);
    out << literal;
}

void CtlTable::writeJsonValue(QTextStream &out, const QVariant &value)
{
    QString literal;
    appendJsonValue(literal, value);
    out << literal;
}

QString CtlTable::csvField(const QString &text)
{
    if (!needsCsvQuotes(text))
        return text;
    QString quoted;
    appendCsvField(quoted, text);
    return quoted;
}

QString CtlTable::tableText(const QVariant &value) const
{
    // Newlines become spaces so each row stays one printed line. Booleans read yes or no, and
    // doubles get two decimals.
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'f', 2);
    QString t = value.toString();
    t.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t;
}

void CtlTable::row(const QList<QVariant> &values)
{
    ++m_rows;
    // A row is put together in one buffer, kept with its capacity between
    // rows (the stream copies the characters and never shares it), and
    // handed to the stream at once.
    m_line.truncate(0);
    switch (m_format) {
    case Format::Json: {
        // The first row opens with a newline after the [ and later rows carry the comma, so no
        // trailing comma is ever written.
        m_line += m_rows == 1 ? QLatin1StringView("\n{") : QLatin1StringView(",\n{");
        for (int i = 0; i < m_columns.size(); ++i) {
            m_line += m_jsonKeys[i];
            appendJsonValue(m_line, i < values.size() ? values[i] : QVariant());
        }
        m_line += u'}';
        m_out << QStringView(m_line);
        break;
    }
    case Format::Csv: {
        for (int i = 0; i < m_columns.size(); ++i) {
            if (i)
                m_line += u',';
            // A missing value leaves an empty field, but its comma was already written, so every
            // line has as many fields as there are columns.
            if (i >= values.size())
                continue;
            const QVariant &v = values[i];
            // Booleans are written as 1 or 0, while null values and non-finite doubles stay empty.
            // Types not listed here are quoted only when they hold a comma, quote or line break.
            if (v.typeId() == QMetaType::Bool) {
                m_line += v.toBool() ? u'1' : u'0';
            } else if (!v.isValid() || v.isNull()) {
            } else if (v.typeId() == QMetaType::Double) {
                const double d = v.toDouble();
                if (std::isfinite(d))
                    appendNumber(m_line, d);
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
                appendNumber(m_line, v.toLongLong());
            } else {
                appendCsvField(m_line, v.toString());
            }
        }
        m_line += QLatin1StringView("\r\n");
        m_out << QStringView(m_line);
        break;
    }
    // Table rows are only held here; nothing is written before end.
    case Format::Table: {
        QStringList cells;
        for (int i = 0; i < m_columns.size(); ++i)
            cells << tableText(i < values.size() ? values[i] : QVariant());
        m_held << cells;
        break;
    }
    }
}

void CtlTable::end()
{
    // A second call does nothing, so the JSON closing or the table is written only once.
    if (m_ended)
        return;
    m_ended = true;
    if (m_format == Format::Json) {
        // With no rows, the output is [] on one line.
        m_out << (m_rows ? "\n]\n" : "]\n");
        return;
    }
    if (m_format != Format::Table)
        return;
    QList<qsizetype> widths;
    // Each width starts at the caption's length and grows to the longest cell in that column.
    for (const Column &c : m_columns)
        widths << c.caption.size();
    for (const QStringList &cells : std::as_const(m_held)) {
        for (int i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], cells[i].size());
    }
    auto line = [&](const QStringList &cells) {
        QString text;
        for (int i = 0; i < cells.size(); ++i) {
            if (i)
                text += QStringLiteral("  ");
            // Right-aligned columns are padded on the left. The last left-aligned column is not
            // padded, and trailing spaces are cut, so lines carry no trailing blanks.
            const bool last = i == cells.size() - 1;
            if (m_columns[i].rightAligned)
                text += cells[i].rightJustified(widths[i]);
            else
                text += last ? cells[i] : cells[i].leftJustified(widths[i]);
        }
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        m_out << text << '\n';
    };
    QStringList header;
    for (const Column &c : m_columns)
        header << c.caption;
    line(header);
    for (const QStringList &cells : std::as_const(m_held))
        line(cells);
    // The held rows are released once they have been printed.
    m_held.clear();
}
