#pragma once

#include "AnyDBDataU.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The phrase history in the phrase database, as the history group reads and
// changes it. Reading opens the phrase database with a data module of its
// own (sharing the main module's list of server logins) as the
// administrator, so that the main connection stays as it is; the limits are
// stored and the surplus deleted through the main module's ExecOnDB.
// Widget-free; main thread only.
class HistoryStore
{
public:
    using Limit = TAnyDBData::THistoryLimit;

    // Where the phrase database is and who opens it for reading.
    struct Target {
        QString location;
        QString adminUser;
        QString adminPassword;
        TDriverType driver = dtFirebird;
        bool osAuth = false;
    };

    struct Reading {
        bool opened = false;
        std::optional<TAnyDBData::THistoryStatistics> statistics;
        std::optional<TAnyDBData::THistoryLimits> limits;
        // The database error met after opening (empty when none).
        QString error;
    };

    HistoryStore(TAnyDBData *dm, std::function<Target()> target);

    // The data module instance a read opens (tests: a recording one).
    void setModuleFactory(std::function<std::unique_ptr<TAnyDBData>()> factory) { m_factory = std::move(factory); }

    // Statistics, then the stored limits. A database that does not open
    // gives opened = false; a failing statement ends the read with error.
    Reading read() const;
    // Whether the phrase database can keep the limit.
    bool storable(Limit limit) const;
    // Rows affected, or -1 (lastError() tells why).
    int storeLimit(Limit limit, int value);
    int trim(Limit limit, int value);
    QString lastError() const;

private:
    TAnyDBData *m_dm;
    std::function<Target()> m_target;
    std::function<std::unique_ptr<TAnyDBData>()> m_factory;
};
