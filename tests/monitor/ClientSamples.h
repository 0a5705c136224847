#pragma once

// Client records and the English texts for the client list and grid tests.

#include "ClientRec.h"
#include "FTLanguage.h"

namespace ClientSamples {

// A Windows client of domain OFFICE, user anna.
inline ClientRec client(int uid, const QString &comp, const QString &ver = QStringLiteral("18.0.3"))
{
    ClientRec r;
    r.UID = uid;
    r.Domain = QStringLiteral("OFFICE");
    r.Comp = comp;
    r.User = QStringLiteral("anna");
    r.Ver = ver;
    return r;
}

// The translator on the console's language file, English.
inline void loadEnglishTexts()
{
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

} // namespace ClientSamples
