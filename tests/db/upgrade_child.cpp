// A process that upgrades a SQLite phrases file and is killed (SIGKILL, no
// clean-up of any kind) at the given point of the upgrade; the interruption
// suite starts it and then finishes the job in a process of its own.
//   upgrade_child <file> <point>

#include "UpgradeFaultFixture.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: upgrade_child <file> <point>\n");
        return 2;
    }
    UpgradeFaultFixture::FaultyDataModule dm;
    dm.failAt = args.at(2).toInt();
    dm.onFail = [] { ::kill(::getpid(), SIGKILL); };
    const int opened = dm.OpenPhrasesDatabase(args.at(1), QString(), false, dtSQLite, false, true);
    std::printf("%d %d\n", opened, dm.DBVersion());
    return opened == TAnyDBData::orOk ? 0 : 1;
}
