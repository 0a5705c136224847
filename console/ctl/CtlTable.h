#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

// Rows of named fields written in one of three forms:
//  - Table: a header line and aligned columns for people (kept in memory
//    until end(), to measure the columns);
//  - Json: one array of objects, written row by row as they come;
//  - Csv: a header line and one line per row (RFC 4180 quoting), row by row.
// Field values are texts, integers, doubles, truth values or null (an
// invalid QVariant); the table and CSV write null as an empty field, truth
// values as "yes"/"no" (table) and "1"/"0" (CSV).
class CtlTable
{
public:
    enum class Format { Table, Json, Csv };

    struct Column {
        QString key;     // JSON key and CSV header
        QString caption; // table header
        bool rightAligned = false;
    };

    CtlTable(QTextStream &out, Format format, QList<Column> columns);
    Q_DISABLE_COPY(CtlTable)

    // One row, the values in column order.
    void row(const QList<QVariant> &values);
    // Writes what is still held and closes the JSON array.
    void end();
    int rows() const { return m_rows; }

    // A JSON string literal of a text.
    static void writeJsonString(QTextStream &out, const QString &text);
    // A JSON value of a field value.
    static void writeJsonValue(QTextStream &out, const QVariant &value);
    // A CSV field of a text (quoted when it holds a comma, a quote or a line break).
    static QString csvField(const QString &text);

private:
    QString tableText(const QVariant &value) const;

    QTextStream &m_out;
    Format m_format;
    QList<Column> m_columns;
    QList<QStringList> m_held; // table rows
    QStringList m_jsonKeys;    // JSON: ',"key":' of each column
    QString m_line;            // the row being written
    int m_rows = 0;
    bool m_ended = false;
};
