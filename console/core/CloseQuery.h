#pragma once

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

} // namespace CloseQuery
