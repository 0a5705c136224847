#pragma once

#include "UpdateAnswer.h"

#include <QList>
#include <QString>

// The evaluation of an update service answer: which client and console
// versions are available on the channels up to the check's mode, which one
// is offered, and what the administrator is asked. Versions are version
// numbers (a.b.c as a * 1000000 + b * 1000 + c).
namespace UpdateRules {

// The inputs of one check besides the answer.
struct Inputs {
    int oldestClient = 0;    // lowest version of the registered Windows clients (0: none)
    int ownVersion = 0;      // this console's version
    int storedInstaller = 0; // highest version stored in the registry database (0: none)
    int mode = 1;            // channels 0 up to the mode are considered (1..4)
};

struct Evaluation {
    UpdateAnswer::PerChannel<bool> clientAvailable{};
    UpdateAnswer::PerChannel<bool> consoleAvailable{};
    // The console versions after the rising rule (a version not above every
    // earlier channel's is 0).
    UpdateAnswer::PerChannel<int> consoleVersion{};
    int clientChannel = -1;  // chosen client channel p, -1 none
    int consoleChannel = -1; // chosen console channel k, -1 none
};

// The mode the check runs with: 4 with the beta flag, else 2 for a manual
// check and the configured mode (at least 1) for an automatic one.
int checkMode(bool beta, bool silent, int configuredMode);

Evaluation evaluate(const UpdateAnswer &answer, const Inputs &in);

// What the decision step does with an evaluation.
enum class Step {
    NothingNew,    // neither a client nor a console update (a manual check says so)
    Nothing,       // the client update is not newer than the stored installer: nothing is asked
    SelectChannel, // the selection dialog with the client-available channels
    AskQuestion,   // the Yes/No question about the chosen versions
};
Step decide(const UpdateAnswer &answer, const Evaluation &e, const Inputs &in);

// The channels the selection dialog lists: every client-available one up to
// the mode, in channel order.
QList<int> offeredChannels(const Evaluation &e, const Inputs &in);

// The version remembered when the selection dialog is cancelled: the client
// version of the first of channels 0 and 1 that is client-available, 0 when
// neither is.
int versionOnCancel(const UpdateAnswer &answer, const Evaluation &e);

// The versions the question names: the client version of the chosen client
// channel and the console version of the chosen console channel, as texts.
struct QuestionItems {
    QString clientVersion; // empty: none
    QString consoleVersion;
};
QuestionItems questionItems(const UpdateAnswer &answer, const Evaluation &e);

// The page opened after Yes: the console update page of the chosen console
// channel when it is set, else the client update page of the chosen client
// channel when that is set, else previous.
QString pageAfterYes(const UpdateAnswer &answer, const Evaluation &e, const QString &previous);

} // namespace UpdateRules
