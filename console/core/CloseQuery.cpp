#include "CloseQuery.h"

namespace CloseQuery {

bool questionNeeded(bool showCloseConfirm, bool uiEnabled, const std::function<bool()> &serviceRuns)
{
    if (!showCloseConfirm || !uiEnabled)
        return false;
    return !(serviceRuns && serviceRuns());
}

Outcome afterQuestion(bool answeredYes, bool checkBoxTicked)
{
    return {answeredYes, !checkBoxTicked};
}

} // namespace CloseQuery
