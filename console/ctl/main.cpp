#include "CtlIo.h"
#include "CtlProgram.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zubvantryctl"));
    CtlIo io;
    const int status = CtlProgram(io).run(app.arguments().mid(1));
    io.flush();
    return status;
}
