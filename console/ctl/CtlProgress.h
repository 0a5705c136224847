#pragma once

#include <QString>
#include <QTextStream>

// A progress bar on one line of standard error for a long transfer: the
// bytes done of the total and the percentage, redrawn in place when the
// percentage changes. Drawn only when shown is true (standard error is a
// terminal); in scripts and logs it writes nothing.
class CtlProgress
{
public:
    CtlProgress(QTextStream &err, const QString &label, bool shown);
    ~CtlProgress();
    Q_DISABLE_COPY(CtlProgress)

    // The transfer (again) starts with total bytes.
    void begin(qint64 total);
    // position bytes of the total are done.
    void update(qint64 position);
    // Ends the line (when one was drawn).
    void finish();

    // The line for position of total bytes, e.g.
    // "storing setup.msi [#######.............]  1.5 MiB / 4.0 MiB  37%".
    static QString line(const QString &label, qint64 position, qint64 total);
    // A byte count for people: "812 B", "1.5 KiB", "20.0 MiB", "1.2 GiB".
    static QString bytesText(qint64 bytes);

private:
    void draw(qint64 position);

    QTextStream &m_err;
    QString m_label;
    bool m_shown;
    qint64 m_total = 0;
    int m_percent = -1;
    bool m_drawn = false;
};
