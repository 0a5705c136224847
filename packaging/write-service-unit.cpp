// Writes the connect service's unit file as the package ships it: the text
// that the service's install switch writes (ServiceInstaller), for the
// installed program and the shared settings file of a default environment
// (no XDG_CONFIG_DIRS: /etc/xdg/Wordlark Vantry/config.ini).
//
// usage: zub_service_unit <unit file to write> <installed program>

#include "ServerSection.h"
#include "ServiceInstaller.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <unit file> <installed program>\n", argv[0]);
        return 2;
    }
    const QString unitFile = QString::fromLocal8Bit(argv[1]);
    const QString program = QString::fromLocal8Bit(argv[2]);
    const QString config = ServerSection::sharedSettingsFolder(QString()) + QStringLiteral("config.ini");
    const QByteArray text = ServiceInstaller::unitText(ServiceInstaller::command(program, config)).toUtf8();

    QSaveFile f(unitFile);
    if (!QDir().mkpath(QFileInfo(unitFile).path()) || !f.open(QIODevice::WriteOnly) || f.write(text) != text.size()
        || !f.commit()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(f.errorString()));
        return 1;
    }
    QFile::setPermissions(unitFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther);
    return 0;
}
