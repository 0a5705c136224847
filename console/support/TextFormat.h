#pragma once

#include <QString>
#include <QStringList>

// Fills the "%s" and "%d" placeholders of a numbered text in order with the
// given values ("%%" gives "%"); placeholders without a value stay as they
// are. Texts come from the language file, so nothing here interprets width or
// precision.
QString formatText(const QString &pattern, const QStringList &values);

// Text n of the current language with its placeholders filled.
QString numberedText(int n, const QStringList &values = {});

// Text n of the current language, or english when the language data has none.
QString textOr(int n, const QString &english);
