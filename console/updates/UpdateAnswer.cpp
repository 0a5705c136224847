/*
 * Reads the update service's XML answer into an UpdateAnswer. Once the document parses, interval
 * and info are read from the root's children. Unless info asks for no evaluation, the channel
 * entries for versions, pages and installers are read for the client and the console, each from a
 * child named after its channel. answer must be non-null, while error may be null.
 */
#include "UpdateAnswer.h"

#include "VersionNumbers.h"

#include <QDomDocument>
#include <QDomElement>

namespace {

// The element at a path of child names below e (null when one is missing).
QDomElement at(QDomElement e, std::initializer_list<const char *> path)
{
    for (const char *name : path) {
        // Once a name is missing, the null element is returned without searching the remaining
        // names.
        if (e.isNull())
            break;
        e = e.firstChildElement(QLatin1String(name));
    }
    return e;
}

QString channelText(const QDomElement &parent, int channel)
{
    // A null parent or a missing channel element gives an empty text.
    return parent.firstChildElement(UpdateAnswer::channelElement(channel)).text().trimmed();
}

} // namespace

QString UpdateAnswer::channelElement(int channel)
{
    static const char *const names[ChannelCount] = {"newversion", "majorupdate", "minorupdate", "experimentalupdate",
                                                    "betaversion"};
    // A channel outside 0..4 gives an empty name.
    return channel >= 0 && channel < ChannelCount ? QLatin1String(names[channel]) : QString();
}

bool UpdateAnswer::parse(const QString &text, UpdateAnswer *answer, QString *error)
{
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    // Also fails for a document that parses but has no root element.
    if (!doc.setContent(text, &message, &line, &column) || doc.documentElement().isNull()) {
        if (error)
            *error = message.isEmpty() ? QStringLiteral("no root element")
                                       : QStringLiteral("%1 (line %2, column %3)")
                                             .arg(message, QString::number(line), QString::number(column));
        return false;
    }
    UpdateAnswer a;
    const QDomElement root = doc.documentElement();
    bool ok = false;
    const int interval = root.firstChildElement(QStringLiteral("interval")).text().trimmed().toInt(&ok);
    // A missing or non-numeric interval keeps the default of 7.
    if (ok)
        a.interval = interval;
    const int info = root.firstChildElement(QStringLiteral("info")).text().trimmed().toInt(&ok);
    if (ok)
        a.info = info;
    // With info 1 or 2, every channel entry stays 0 or empty.
    if (!a.noEvaluation()) {
        const QDomElement clientVersions = at(root, {"client", "versions"});
        const QDomElement standard = at(root, {"client", "installationtype", "standard"});
        // The client's pages and installers sit below installationtype/standard, while the
        // console's sit directly below vantryconsole.
        const QDomElement clientPages = at(standard, {"updatewebpage"});
        const QDomElement clientFiles = at(standard, {"files"});
        const QDomElement consoleVersions = at(root, {"vantryconsole", "versions"});
        const QDomElement consolePages = at(root, {"vantryconsole", "updatewebpage"});
        const QDomElement consoleFiles = at(root, {"vantryconsole", "files"});
        for (int i = 0; i < ChannelCount; ++i) {
            a.clientVersion[i] = versionToInt(channelText(clientVersions, i));
            a.clientPage[i] = channelText(clientPages, i);
            a.clientInstaller[i] = channelText(clientFiles, i);
            a.consoleVersion[i] = versionToInt(channelText(consoleVersions, i));
            a.consolePage[i] = channelText(consolePages, i);
            a.consoleInstaller[i] = channelText(consoleFiles, i);
        }
    }
    *answer = a;
    // answer is written only after a successful parse, so a failure leaves the caller's object
    // unchanged.
    return true;
}
