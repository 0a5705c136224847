#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The rule of the question asked when the console is closed while the
// connect service is stopped.
namespace CloseQuery {

// The question is asked only when it is enabled, the user interface is
// enabled and the connect service does not run. serviceRuns is called only
// when the first two hold.
bool questionNeeded(bool showCloseConfirm, bool uiEnabled, const std::function<bool()> &serviceRuns);

struct Outcome {
    bool allowClose;
    bool showCloseConfirm; // the question stays on while the check box is clear
};

Outcome afterQuestion(bool answeredYes, bool checkBoxTicked);

// The warning at close about connected clients this console no longer
// supports: text448 with its "%s" filled with the clients' display names,
// one per line, the whole wrapped at 64 characters.
QString outdatedClientsText(const QString &text448, const QStringList &names);

// Breaks lines longer than maxColumn after the last blank, full stop or
// comma that keeps them within it (the break character ends the line); a
// line without such a character is broken at the first one after it.
// Existing line breaks stay.
QString wrapText(const QString &text, int maxColumn);

} // namespace CloseQuery
