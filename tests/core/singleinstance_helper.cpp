// A console start in miniature, run several times at once by
// tst_singleinstance: arguments are the instance name and the number of the
// other starts. After a line on standard input (the test's starting signal)
// it claims the single-instance guard. The copy that runs waits until every
// other start asked it to raise its window and prints "running raised=<n>";
// every other copy prints "handed over" and ends.
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int others = QString::fromLocal8Bit(argv[2]).toInt();
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 2;

    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (!instance.claim(30000)) {
        std::printf("handed over\n");
        return 0;
    }
    int raised = 0;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &app, [&] {
        if (++raised >= others)
            app.quit();
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit); // never hang the suite
    if (others > 0)
        app.exec();
    std::printf("running raised=%d\n", raised);
    return 0;
}
