#pragma once

#include <QString>

#include <stdexcept>

// Raised by rewriteFileName when a name cannot be rewritten
// (message "Wrong file name!").
class EFileNameError : public std::runtime_error
{
public:
    explicit EFileNameError(const QString &message);
    QString message() const;
};
