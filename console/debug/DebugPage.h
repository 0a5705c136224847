#pragma once

#include "DebugPageApi.h"

class QPlainTextEdit;

// The Debug page: the trace memo, shown with "-debug". One call appends one
// trace line. What the memo keeps is bounded: a line longer than
// MaxLineLength is cut (its length is noted), and beyond MaxLines the
// oldest lines go, so a huge message (a location of megabytes) neither
// freezes the text layout nor fills the memory.
class DebugPage : public DebugPageApi
{
    Q_OBJECT
public:
    static constexpr int MaxLineLength = 2000;
    static constexpr int MaxLines = 5000;

    explicit DebugPage(QWidget *parent = nullptr);

    void appendLine(const QString &text) override;
    QString text() const override;

    // The line as the memo shows it: cut after MaxLineLength characters with
    // " ... (n characters)" noting the full length.
    static QString shownLine(const QString &line);

private:
    QPlainTextEdit *m_memo;
};
