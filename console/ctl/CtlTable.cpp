#include "CtlTable.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>

CtlTable::CtlTable(QTextStream &out, Format format, QList<Column> columns)
    : m_out(out)
    , m_format(format)
    , m_columns(std::move(columns))
{
    if (m_format == Format::Json) {
        m_out << '[';
    } else if (m_format == Format::Csv) {
        QStringList header;
        for (const Column &c : m_columns)
            header << csvField(c.key);
        m_out << header.join(QLatin1Char(',')) << "\r\n";
    }
}

void CtlTable::writeJsonString(QTextStream &out, const QString &text)
{
    out << '"';
    qsizetype plainFrom = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out << QStringView(text).mid(plainFrom, i - plainFrom);
        switch (c) {
        case u'"': out << "\\\""; break;
        case u'\\': out << "\\\\"; break;
        case u'\n': out << "\\n"; break;
        case u'\r': out << "\\r"; break;
        case u'\t': out << "\\t"; break;
        default: out << QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')); break;
        }
        plainFrom = i + 1;
    }
    out << QStringView(text).mid(plainFrom) << '"';
}

void CtlTable::writeJsonValue(QTextStream &out, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        out << "null";
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out << (value.toBool() ? "true" : "false");
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out << value.toLongLong();
        return;
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d))
            out << QString::number(d, 'g', 17);
        else
            out << "null";
        return;
    }
    default:
        writeJsonString(out, value.toString());
        return;
    }
}

QString CtlTable::csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CtlTable::tableText(const QVariant &value) const
{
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
    switch (m_format) {
    case Format::Json: {
        m_out << (m_rows == 1 ? "\n{" : ",\n{");
        for (int i = 0; i < m_columns.size(); ++i) {
            if (i)
                m_out << ',';
            writeJsonString(m_out, m_columns[i].key);
            m_out << ':';
            writeJsonValue(m_out, i < values.size() ? values[i] : QVariant());
        }
        m_out << '}';
        break;
    }
    case Format::Csv: {
        QStringList fields;
        for (int i = 0; i < m_columns.size(); ++i) {
            const QVariant v = i < values.size() ? values[i] : QVariant();
            QString t;
            if (v.typeId() == QMetaType::Bool)
                t = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            else if (v.isValid() && !v.isNull())
                t = v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17) : v.toString();
            fields << csvField(t);
        }
        m_out << fields.join(QLatin1Char(',')) << "\r\n";
        break;
    }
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
    if (m_ended)
        return;
    m_ended = true;
    if (m_format == Format::Json) {
        m_out << (m_rows ? "\n]\n" : "]\n");
        return;
    }
    if (m_format != Format::Table)
        return;
    QList<qsizetype> widths;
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
    m_held.clear();
}
