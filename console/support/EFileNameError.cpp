/*
 * Carries a QString message through std::runtime_error's std::string text and back.
 */
#include "EFileNameError.h"

EFileNameError::EFileNameError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString EFileNameError::message() const
{
    return QString::fromStdString(what());
}
