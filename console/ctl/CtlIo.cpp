/*
 * Wraps the process's standard streams, or two strings for tests, in text streams, and records at
 * construction which standard streams are terminals. The prompts read from the controlling
 * terminal through readTerminalLine, which switches echo off for passwords and restores the
 * terminal's modes afterwards.
 */
#include "CtlIo.h"

#include <QFile>

#include <termios.h>
#include <unistd.h>

CtlIo::CtlIo()
    : m_out(stdout, QIODevice::WriteOnly)
    , m_err(stderr, QIODevice::WriteOnly)
    , m_outTerminal(::isatty(STDOUT_FILENO) == 1)
    , m_errTerminal(::isatty(STDERR_FILENO) == 1)
    , m_inTerminal(::isatty(STDIN_FILENO) == 1)
{
    m_out.setEncoding(QStringConverter::Utf8);
    m_err.setEncoding(QStringConverter::Utf8);
}

// String streams leave every terminal flag false, so prompts and questions answer false.
CtlIo::CtlIo(QString *out, QString *err)
    : m_out(out, QIODevice::WriteOnly)
    , m_err(err, QIODevice::WriteOnly)
{
}

void CtlIo::error(const QString &line)
{
    // Standard output is flushed first, so results and a message reach a shared terminal in the
    // order they were written.
    m_out.flush();
    m_err << line << '\n';
    m_err.flush();
}

void CtlIo::flush()
{
    m_out.flush();
    m_err.flush();
}

namespace {

// Reads one line from the terminal file descriptor, echo switched off when
// asked. False at end of input.
bool readTerminalLine(int fd, bool echo, QByteArray *line)
{
    termios saved{};
    const bool haveTerm = ::tcgetattr(fd, &saved) == 0;
    if (haveTerm && !echo) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the newline, so the next output starts on a fresh line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    bool ok = false;
    line->clear();
    char c = 0;
    for (;;) {
        // Reading one byte at a time consumes nothing past the newline.
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0)
            break;
        if (c == '\n') {
            ok = true;
            break;
        }
        line->append(c);
    }
    if (haveTerm && !echo)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    // End of input after some characters still counts as an answer; end of input with nothing read
    // gives false.
    return ok || !line->isEmpty();
}

} // namespace

bool CtlIo::promptPassword(const QString &prompt, QString *password)
{
    QFile tty(QStringLiteral("/dev/tty"));
    if (!m_inTerminal || !tty.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    tty.write(prompt.toUtf8());
    QByteArray line;
    const bool ok = readTerminalLine(tty.handle(), false, &line);
    *password = QString::fromUtf8(line);
    line.fill('\0');
    return ok;
}

bool CtlIo::askYesNo(const QString &question)
{
    QFile tty(QStringLiteral("/dev/tty"));
    if (!m_inTerminal || !tty.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    tty.write((question + QStringLiteral(" [y/N] ")).toUtf8());
    QByteArray line;
    if (!readTerminalLine(tty.handle(), true, &line))
        return false;
    // Only "y" or "yes", in any case and with surrounding blanks, means yes; an empty answer means
    // no.
    const QByteArray a = line.trimmed().toLower();
    return a == "y" || a == "yes";
}
