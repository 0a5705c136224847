/*
 * Handles the installer verbs against the client registry. run() checks the verb, its operands and
 * which options apply, and for upload finds the file's version, all before the registry is opened.
 * push, hold and delete each make one data-module call. upload weighs the version against the
 * stored Windows installer and the oldest client before sending the file. list prints the stored
 * rows with an outdated-client count worked out by InstallerRules. An EZubDBError thrown by any
 * registry call ends in exit status Failed.
 */
#include "InstallerCommand.h"

#include "AnyDBDataClients.h"
#include "AnyDBDataU.h"
#include "CtlArgs.h"
#include "CtlContext.h"
#include "CtlExit.h"
#include "CtlIo.h"
#include "CtlProgress.h"
#include "CtlTable.h"
#include "InstallerRules.h"
#include "VersionNumbers.h"
#include "ZubExceptions.h"

#include <QFileInfo>

#include <algorithm>

InstallerCommand::InstallerCommand(CtlContext &context)
    : m_ctx(context)
{
}

QString InstallerCommand::help()
{
    return QStringLiteral(
        "Usage: zubvantryctl installer list [--json]\n"
        "       zubvantryctl installer upload FILE [--version V]\n"
        "       zubvantryctl installer push|hold\n"
        "       zubvantryctl installer delete --yes\n"
        "\n"
        "The client installer stored in the client registry, as the console's Online Updates page\n"
        "handles it.\n"
        "\n"
        "  list         the stored installers (highest version per type and mode), whether they are\n"
        "               released, and how many clients run an older version\n"
        "  upload       store FILE: a Windows installer (.exe) gives its own version; any other file\n"
        "               needs --version. Stored only when newer than the stored installer, than\n"
        "               18.0.0 and than every Windows client; released at once when the console's\n"
        "               'Auto-install clients remotely' is on\n"
        "  push         release the stored installers to the clients\n"
        "  hold         hold them back\n"
        "  delete       remove every stored installer (needs --yes, the console asks)\n"
        "  --user NAME, --password-file FILE   the administrator's login\n");
}

int InstallerCommand::run(const QStringList &argv)
{
    CtlIo &io = m_ctx.io();
    if (argv.isEmpty() || argv.contains(QStringLiteral("--help")) || argv.contains(QStringLiteral("-h"))) {
        io.out() << help();
        // Having no arguments prints the help as a usage error; --help or -h anywhere succeeds.
        return argv.isEmpty() ? CtlExit::Usage : CtlExit::Ok;
    }
    const QString verb = argv.first();
    const QString prefix = QStringLiteral("zubvantryctl installer %1: ").arg(verb);
    // The verb is checked before the options are parsed, so an unknown verb is reported as such
    // even when its options are also wrong.
    static const QStringList verbs{QStringLiteral("list"), QStringLiteral("upload"), QStringLiteral("push"),
                                   QStringLiteral("hold"), QStringLiteral("delete")};
    if (!verbs.contains(verb)) {
        io.error(QStringLiteral("zubvantryctl installer: unknown command '%1' (see 'zubvantryctl installer --help')")
                     .arg(verb));
        return CtlExit::Usage;
    }
    CtlArgs args(argv.mid(1), {QStringLiteral("version"), QStringLiteral("user"), QStringLiteral("password-file")},
                 {QStringLiteral("json"), QStringLiteral("yes")}, {{QLatin1Char('y'), QStringLiteral("yes")}});
    if (!args.ok()) {
        io.error(prefix + args.errorText());
        return CtlExit::Usage;
    }
    // upload needs exactly one operand and the other verbs none; for upload a missing file and a
    // second file both give 'name one installer file'.
    const int wantedOperands = verb == QLatin1String("upload") ? 1 : 0;
    if (args.operands().size() != wantedOperands) {
        io.error(prefix + (wantedOperands ? QStringLiteral("name one installer file")
                                          : QStringLiteral("unexpected operand '%1'").arg(args.operands().first())));
        return CtlExit::Usage;
    }
    // Each option belongs to one verb: --json to list, --version to upload, --yes to delete; any
    // of them elsewhere is a usage error.
    if ((args.isSet(QStringLiteral("json")) && verb != QLatin1String("list"))
        || (args.isSet(QStringLiteral("version")) && verb != QLatin1String("upload"))
        || (args.isSet(QStringLiteral("yes")) && verb != QLatin1String("delete"))) {
        io.error(prefix + QStringLiteral("an option given does not apply here"));
        return CtlExit::Usage;
    }
    // delete never asks a question, so --yes is required up front.
    if (verb == QLatin1String("delete") && !args.isSet(QStringLiteral("yes"))) {
        io.error(prefix + QStringLiteral("this removes every stored installer: confirm with --yes"));
        return CtlExit::Usage;
    }
    int uploadVersion = 0;
    QString file;
    if (verb == QLatin1String("upload")) {
        file = args.operands().first();
        // The file is checked before the login and the registry, so a wrong path ends with
        // NotFound without connecting.
        if (!QFileInfo(file).isFile()) {
            io.error(prefix + QStringLiteral("%1: no such file").arg(file));
            return CtlExit::NotFound;
        }
        // When InstallerRules asks for a version for this file, the version comes from --version
        // through versionToInt; otherwise it is read from the installer file itself.
        if (InstallerRules::asksForVersion(file)) {
            if (!args.isSet(QStringLiteral("version"))) {
                io.error(prefix + QStringLiteral("%1 is no Windows installer: give its version with --version V")
                                      .arg(file));
                return CtlExit::Usage;
            }
            uploadVersion = versionToInt(args.value(QStringLiteral("version")).trimmed());
        } else {
            uploadVersion = InstallerRules::exeInstallerVersion(file);
        }
    }

    m_ctx.setUser(args.value(QStringLiteral("user")));
    m_ctx.setPasswordFile(args.value(QStringLiteral("password-file")));
    TAnyDBData dm;
    if (const int r = m_ctx.openRegistry(dm); r != CtlExit::Ok)
        return r;
    QTextStream &out = io.out();
    // The console's auto-install setting decides whether an uploaded installer is stored released
    // (mode 1) or held back (mode 0).
    const bool autoInstall = m_ctx.settings().autoInstall;
    try {
        if (verb == QLatin1String("push") || verb == QLatin1String("hold")) {
            // push sets install mode 1 and hold sets 0, the same value that list reads back as
            // released or not.
            dm.SetInstallMode(verb == QLatin1String("push") ? 1 : 0);
            out << (verb == QLatin1String("push") ? "released\n" : "held back\n");
        } else if (verb == QLatin1String("delete")) {
            dm.DeleteInstallers();
            out << "deleted\n";
        } else {
            const QList<TAnyDBData::TInstallerRow> rows = dm.StoredInstallers();
            if (verb == QLatin1String("upload")) {
                // No client counts are needed here: the status is built from the stored rows
                // alone, for the stored Windows installer's version.
                const InstallerRules::Status status = InstallerRules::status(rows, autoInstall, 0, 0, {});
                // The verdict weighs the new version against the stored Windows installer and the
                // oldest client version; only Store goes on, and the other two fail with nothing
                // sent.
                switch (InstallerRules::uploadVerdict(uploadVersion, status.winVersion, dm.OldestClientVersion())) {
                case InstallerRules::UploadVerdict::UnknownVersion:
                    io.error(prefix + QStringLiteral("the version of %1 cannot be determined").arg(file));
                    return CtlExit::Failed;
                case InstallerRules::UploadVerdict::NotNewer:
                    io.error(prefix + QStringLiteral("version %1 is not newer than the stored installer, than "
                                                     "18.0.0 and than every Windows client: not stored")
                                          .arg(intToVersionText(uploadVersion)));
                    return CtlExit::Failed;
                case InstallerRules::UploadVerdict::Store:
                    break;
                }
                // The file goes to the server in chunks as the data module
                // reads it; on a terminal a bar shows how far it has come.
                CtlProgress progress(io.err(), QStringLiteral("storing %1").arg(QFileInfo(file).fileName()),
                                     io.errIsTerminal());
                // Both connections are made on dm and dropped right after the send, so no later
                // signal from dm reaches lambdas that refer to the local progress bar.
                const QMetaObject::Connection began = QObject::connect(
                    &dm, &TAnyDBData::OnWorkBegin, &dm, [&progress](QObject *, qint64 total) { progress.begin(total); });
                const QMetaObject::Connection moved =
                    QObject::connect(&dm, &TAnyDBData::OnWorkProgress, &dm,
                                     [&progress](QObject *, qint64 position) { progress.update(position); });
                // Failure is reported by a false result, not by a throw, so the error text is read
                // from LastDBError once the bar is finished.
                const bool stored = dm.SendClientUpdate(file, uploadVersion, 0, autoInstall ? 1 : 0);
                QObject::disconnect(began);
                QObject::disconnect(moved);
                // The bar is finished whether or not the send succeeded, before anything else is
                // written.
                progress.finish();
                if (!stored) {
                    io.error(QStringLiteral("zubvantryctl: registry: %1").arg(dm.LastDBError()));
                    return CtlExit::Failed;
                }
                // For example 'stored 19.2.0 released' when auto-install is on.
                out << "stored " << intToVersionText(uploadVersion) << (autoInstall ? " released\n" : " held back\n");
            } else {
                // The newest client versions the registry knows decide "outdated" as on the page.
                const AnyDBDataClients::RegistryOptions options = AnyDBDataClients::ReadRegistryOptions(dm);
                // Without registry options both newest versions are 0, and a negative stored
                // version is also taken as 0.
                const int newWin = options.found ? std::max(0, options.maxZubVer) : 0;
                const int newMac = options.found ? std::max(0, options.maxZubOsxVer) : 0;
                // Here the status gets the counting callback, which queries the same open
                // registry, so its outdated and total fields are filled.
                const InstallerRules::Status status = InstallerRules::status(
                    rows, autoInstall, newWin, newMac,
                    [&](int win, int mac, int *total) { return dm.CountOutdatedClients(win, mac, total); });
                const bool json = args.isSet(QStringLiteral("json"));
                if (json) {
                    out << "{\"installers\":[";
                    for (int i = 0; i < rows.size(); ++i) {
                        // The first object has no leading comma; installType 1 is written as mac
                        // and any other value as windows, and installMode 1 as released.
                        out << (i ? "," : "") << "{\"version\":";
                        CtlTable::writeJsonString(out, intToVersionText(rows[i].version));
                        out << ",\"type\":\"" << (rows[i].installType == 1 ? "mac" : "windows")
                            << "\",\"released\":" << (rows[i].installMode == 1 ? "true" : "false") << '}';
                    }
                    out << "],\"windowsVersion\":";
                    // windowsVersion is null when no Windows installer is stored.
                    CtlTable::writeJsonValue(out, status.hasWinInstaller ? QVariant(intToVersionText(status.winVersion)) : QVariant());
                    out << ",\"canPush\":" << (status.checkIsPush ? "true" : "false")
                        << ",\"outdatedClients\":" << status.outdated << ",\"clients\":" << status.total << "}\n";
                } else {
                    CtlTable table(out, CtlTable::Format::Table,
                                   {{QStringLiteral("version"), QStringLiteral("VERSION")},
                                    {QStringLiteral("type"), QStringLiteral("TYPE")},
                                    {QStringLiteral("released"), QStringLiteral("RELEASED")}});
                    // The released column gets a truth value, which the table writes as yes or no.
                    for (const TAnyDBData::TInstallerRow &r : rows)
                        table.row({intToVersionText(r.version),
                                   r.installType == 1 ? QStringLiteral("mac") : QStringLiteral("windows"),
                                   r.installMode == 1});
                    // With no rows the table is never ended, so none of it is written, not even
                    // its header; the message takes its place.
                    if (rows.isEmpty())
                        out << "no installer stored\n";
                    else
                        table.end();
                    // The outdated line follows in both cases, e.g. 'outdated clients: 3 of 12'.
                    out << "outdated clients: " << status.outdated << " of " << status.total << '\n';
                }
            }
        }
    } catch (const EZubDBError &e) {
        io.error(QStringLiteral("zubvantryctl: registry: %1").arg(e.message()));
        return CtlExit::Failed;
    }
    io.flush();
    return CtlExit::Ok;
}
