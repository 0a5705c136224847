#pragma once

#include <QString>
#include <QTextStream>

#include <cstdio>

// The streams of one run of zubvantryctl: standard output for results,
// standard error for messages, and the terminal for a password prompt.
// Tests hand in strings instead of the process's streams.
class CtlIo
{
public:
    // The process's standard output and standard error.
    CtlIo();
    // Strings (tests); no terminal.
    CtlIo(QString *out, QString *err);
    Q_DISABLE_COPY(CtlIo)

    QTextStream &out() { return m_out; }
    QTextStream &err() { return m_err; }
    // One line on standard error.
    void error(const QString &line);
    void flush();

    // Whether standard output / standard error / standard input is a terminal.
    bool outIsTerminal() const { return m_outTerminal; }
    bool errIsTerminal() const { return m_errTerminal; }
    bool inIsTerminal() const { return m_inTerminal; }

    // Asks for a password on the controlling terminal with echo off;
    // false when there is no terminal or the answer was cancelled.
    bool promptPassword(const QString &prompt, QString *password);
    // A yes/no question on the terminal; false without a terminal.
    bool askYesNo(const QString &question);

private:
    QTextStream m_out;
    QTextStream m_err;
    bool m_outTerminal = false;
    bool m_errTerminal = false;
    bool m_inTerminal = false;
};
