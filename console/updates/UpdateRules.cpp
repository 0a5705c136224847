/*
 * Pure functions that turn a service answer and the check's inputs into an Evaluation and then a
 * Step. evaluate clamps the mode, applies the rising rule to the console versions, marks
 * per-channel availability and picks the client and console channels. decide works only from that
 * evaluation and the inputs. The remaining helpers derive the dialog's channel list, the version
 * kept on cancel, the question's texts and the page to open.
 */
#include "UpdateRules.h"

#include "VersionNumbers.h"

namespace UpdateRules {

namespace {

int majorOf(int version)
{
    // For example, 5002001 / 1000000 gives major 5.
    return version / 1000000;
}

// The highest channel from the mode down whose version is an update for
// base: any higher version on channels above 0, a higher major version on
// channel 0. Nothing is chosen while base is 0 (unknown).
int chosenChannel(const UpdateAnswer::PerChannel<int> &versions, int base, int mode)
{
    if (base <= 0)
        return -1;
    for (int i = mode; i >= 0; --i) {
        // With base 5002001, a channel-0 version of 5009000 has the same major 5 and is not
        // chosen, while 6000000 is.
        if (i > 0 ? versions[i] > base : majorOf(versions[0]) > majorOf(base))
            return i;
    }
    return -1;
}

int clampedMode(int mode)
{
    // Clamped to 0..ChannelCount-1 so every per-channel index below stays in range.
    return qBound(0, mode, UpdateAnswer::ChannelCount - 1);
}

} // namespace

int checkMode(bool beta, bool silent, int configuredMode)
{
    if (beta)
        return UpdateAnswer::BetaChannel;
    // A silent check keeps the configured mode but raises it to at least 1; a manual one always
    // uses 2.
    return silent ? qBound(1, configuredMode, UpdateAnswer::ChannelCount - 1) : 2;
}

Evaluation evaluate(const UpdateAnswer &a, const Inputs &in)
{
    Evaluation e;
    const int m = clampedMode(in.mode);
    // 1. Console versions must rise along the channels.
    int highest = 0;
    for (int i = 0; i <= m; ++i) {
        const int v = a.consoleVersion[i];
        // Channel 0 is always kept. With 5001000, 5003000 and 5002000 on channels 0 to 2, channel
        // 2 becomes 0 because 5002000 is not above 5003000.
        if (i > 0 && v <= highest) {
            e.consoleVersion[i] = 0;
        } else {
            e.consoleVersion[i] = v;
            highest = qMax(highest, v);
        }
    }
    // 2. Availability per channel.
    for (int i = m; i >= 0; --i) {
        // A client channel counts only when it is newer than both the oldest registered client and
        // the stored installer.
        e.clientAvailable[i] = a.clientVersion[i] > in.oldestClient && a.clientVersion[i] > in.storedInstaller;
        e.consoleAvailable[i] = e.consoleVersion[i] > in.ownVersion;
    }
    // 3. The chosen channels; 4. a console update comes first.
    e.clientChannel = chosenChannel(a.clientVersion, in.oldestClient, m);
    e.consoleChannel = chosenChannel(e.consoleVersion, in.ownVersion, m);
    // When a console update is chosen, the client channel is dropped, so the question names only
    // the console.
    if (e.consoleChannel >= 0)
        e.clientChannel = -1;
    return e;
}

Step decide(const UpdateAnswer &a, const Evaluation &e, const Inputs &in)
{
    const int p = e.clientChannel;
    const int k = e.consoleChannel;
    if (p < 0 && k < 0)
        return Step::NothingNew;
    // The dialog opens only for a client update newer than the stored installer and with an
    // installer address.
    if (p >= 0 && a.clientVersion[p] > in.storedInstaller && !a.clientInstaller[p].isEmpty())
        return Step::SelectChannel;
    if (p >= 0 && a.clientVersion[p] <= in.storedInstaller && k < 0)
        return Step::Nothing;
    // The remaining cases reach here: a client update without an installer address, or a console
    // update.
    return Step::AskQuestion;
}

QList<int> offeredChannels(const Evaluation &e, const Inputs &in)
{
    QList<int> channels;
    for (int i = 0; i <= clampedMode(in.mode); ++i) {
        if (e.clientAvailable[i])
            channels << i;
    }
    return channels;
}

int versionOnCancel(const UpdateAnswer &a, const Evaluation &e)
{
    // Only channels 0 and 1 are looked at, whatever the mode.
    for (int i : {0, 1}) {
        if (e.clientAvailable[i])
            return a.clientVersion[i];
    }
    return 0;
}

QuestionItems questionItems(const UpdateAnswer &a, const Evaluation &e)
{
    QuestionItems q;
    if (e.clientChannel >= 0)
        q.clientVersion = intToVersionText(a.clientVersion[e.clientChannel]);
    if (e.consoleChannel >= 0)
        q.consoleVersion = intToVersionText(e.consoleVersion[e.consoleChannel]);
    return q;
}

QString pageAfterYes(const UpdateAnswer &a, const Evaluation &e, const QString &previous)
{
    if (e.consoleChannel >= 0 && !a.consolePage[e.consoleChannel].isEmpty())
        return a.consolePage[e.consoleChannel];
    if (e.clientChannel >= 0 && !a.clientPage[e.clientChannel].isEmpty())
        return a.clientPage[e.clientChannel];
    return previous;
}

} // namespace UpdateRules
