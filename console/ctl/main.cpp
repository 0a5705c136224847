#include "CtlIo.h"
#include "CtlProgram.h"
#include "DatabaseEngines.h"

#include <QCoreApplication>

#include <cstdlib>

int main(int argc, char *argv[])
{
    // Without TZ the C library reads the system's zone file again (a stat of
    // /etc/localtime at the least) for every local-time conversion, which is
    // two per client in a list. Naming that same file reads it once; the
    // zone stays the system's, and a TZ the user set is kept.
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 0);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zubvantryctl"));
    CtlIo io;
    const int status = CtlProgram(io).run(app.arguments().mid(1));
    io.flush();
    // Every connection is closed: the database engines end now, in order,
    // and not in the exit handlers, which would tear the Firebird client
    // library down while its own threads are still at work.
    DatabaseEngines::shutdown();
    return status;
}
