#pragma once

// Runs part of a test as another local user. The suites run as root, whom
// the kernel lets read and write every file, so what a decision about file
// rights leads to is only seen under an ordinary user: the part runs in a
// forked child that has given up root for the user and groups named (they
// need no entry in the user database). The child's result comes back as
// its exit code, with any text it sends.

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace AsUser {

struct Identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups; // supplementary groups
};

struct Outcome {
    int exitCode = -1; // -1: the child did not end normally or could not change user
    QString text;      // what the child sent
};

// Switching users needs root.
inline bool available()
{
    return ::geteuid() == 0;
}

// Runs part in a child as who. part returns the exit code (0..124) and may
// fill its text argument.
inline Outcome run(const Identity &who, const std::function<int(QString *text)> &part)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(who.groups.size(), who.groups.data()) != 0 || ::setresgid(who.gid, who.gid, who.gid) != 0
            || ::setresuid(who.uid, who.uid, who.uid) != 0)
            ::_exit(125);
        QString text;
        const int code = part(&text);
        const QByteArray out = text.toUtf8();
        qsizetype done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(pipeFds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::close(pipeFds[1]);
        ::_exit(code & 0x7f);
    }
    ::close(pipeFds[1]);
    QByteArray received;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return {};
    Outcome o;
    o.text = QString::fromUtf8(received);
    if (WIFEXITED(status) && WEXITSTATUS(status) != 125)
        o.exitCode = WEXITSTATUS(status);
    return o;
}

} // namespace AsUser
