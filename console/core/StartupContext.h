#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// What the main window is started with: the command-line tokens after the
// program name, the program's folder and, for tests, an environment to use
// instead of the process environment.
struct StartupContext
{
    QStringList arguments;
    QString programFolder;
    std::optional<QProcessEnvironment> environment;
};
