/*
 * Moves the client list from the registry database into the model in two halves. read() works on
 * any data module: it passes each client row through a Collector into a ClientSnapshot, catches
 * exceptions into the snapshot, counts clients, optionally checks rights and commits. apply() logs
 * the snapshot's trace lines. It then either resets the model with a loaded list or merges a
 * refresh's changed rows and removes its gone UIDs. A refresh is diffed against the base records
 * handed to the Collector, so only rows that differ come back. readRegistryOptions() separately
 * pushes header defaults and newest versions into the model.
 */
#include "ClientListSync.h"

#include "AnyDBDataClients.h"
#include "AnyDBDataU.h"
#include "ClientListModel.h"
#include "ColumnTypes.h"
#include "ZubExceptions.h"
#include "Trace.h"

namespace {

// The exception text is decoded as UTF-8.
QString what(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

ClientListSync::ClientListSync(TAnyDBData *dm, ClientListModel *model)
    : m_dm(dm)
    , m_model(model)
{
}

bool ClientListSync::connected() const
{
    // A null data module counts as not connected, so no call is made on it.
    return m_dm && m_dm->IsConnected();
}

ClientListSync::Result ClientListSync::readRegistryOptions()
{
    if (!connected())
        return Result::NotConnected;
    try {
        const AnyDBDataClients::RegistryOptions o = AnyDBDataClients::ReadRegistryOptions(*m_dm);
        // When no options are found, the model is left unchanged and the result is still Ok.
        if (o.found) {
            m_model->setHeaderDefault(ColumnTypes::Write, o.defWrite);
            m_model->setHeaderDefault(ColumnTypes::Config, o.defConfig);
            m_model->setHeaderDefault(ColumnTypes::Private, o.defPrivate);
            ClientRules::NewestVersions newest;
            newest.NewAppVer = o.maxZubVer;
            newest.NewAppVerMac = o.maxZubOsxVer;
            newest.NewAppVerKTR = o.maxKtrVer;
            // The three versions are set in one call because setNewestVersions() recomputes
            // IsOldVer for every record.
            m_model->setNewestVersions(newest);
        }
    } catch (const EZubDBError &e) {
        m_lastError = e;
        return Result::DatabaseError;
    }
    return Result::Ok;
}

ClientListSync::Collector::Collector(ClientSnapshot &snapshot, ClientReadBase base)
    : m_snapshot(snapshot)
    , m_base(std::move(base))
{
    // The snapshot carries the base's newest versions, which a load's IsOldVer values are computed
    // against.
    m_snapshot.newest = m_base.newest;
    if (m_snapshot.kind == ClientSnapshot::Kind::Refresh) {
        // Only a refresh needs the UID index and seen flags. If the base holds a UID twice, the
        // later index replaces the earlier one in the hash.
        m_baseIndex.reserve(m_base.records.size());
        for (int i = 0; i < m_base.records.size(); ++i)
            m_baseIndex.insert(m_base.records.at(i).UID, i);
        m_seen.assign(size_t(m_base.records.size()), false);
    }
}

// Interns a text: the first copy is kept and returned for every equal text after it, so equal
// QStrings share one buffer through implicit sharing.
QString ClientListSync::Collector::shared(const QString &text)
{
    const auto it = m_texts.constFind(text);
    if (it != m_texts.constEnd())
        return *it;
    m_texts.insert(text);
    return text;
}

void ClientListSync::Collector::take(ClientRec rec)
{
    if (m_snapshot.kind == ClientSnapshot::Kind::Refresh) {
        const int i = m_baseIndex.value(rec.UID, -1);
        // A known UID marks its base record seen. If the refreshed fields match, nothing goes into
        // the snapshot, so an unchanged client costs nothing.
        if (i >= 0) {
            m_seen[size_t(i)] = true;
            const ClientRec &known = m_base.records.at(i);
            if (known.sameRefreshedFields(rec))
                return;
            // The texts that stayed keep the list's strings.
            for (auto field : {&ClientRec::IP, &ClientRec::Domain, &ClientRec::Comp, &ClientRec::User, &ClientRec::Ver}) {
                if (rec.*field == known.*field)
                    rec.*field = known.*field;
            }
            m_snapshot.rows.push_back(std::move(rec));
            return;
        }
    }
    // Load rows and a refresh's unknown UIDs share their texts with the other rows of this read.
    // IP is not interned here.
    rec.Domain = shared(rec.Domain);
    rec.Comp = shared(rec.Comp);
    rec.User = shared(rec.User);
    rec.Ver = shared(rec.Ver);
    if (m_snapshot.kind == ClientSnapshot::Kind::Refresh) {
        m_snapshot.rows.push_back(std::move(rec));
        return;
    }
    // IsOldVer is computed against the base's newest versions. resetClients() recomputes it only
    // when the model's newest versions differ.
    rec.Found = true;
    rec.IsOldVer = ClientRules::isOldVersion(rec, m_base.newest);
    m_snapshot.list.append(std::move(rec));
}

void ClientListSync::Collector::finish()
{
    // Without a complete, error-free read, a record that was simply not reached would look
    // deleted.
    if (m_snapshot.kind == ClientSnapshot::Kind::Refresh && m_snapshot.complete && !m_snapshot.error) {
        for (size_t i = 0; i < m_seen.size(); ++i) {
            if (!m_seen[i])
                m_snapshot.gone.push_back(m_base.records.at(qsizetype(i)).UID);
        }
    }
    // When no master user was found, the order is computed with root UID -1 and no push, which
    // matches the list the model will hold.
    if (m_snapshot.kind == ClientSnapshot::Kind::Load && m_base.order.column >= 0) {
        // The sort of the new list, here rather than on the main thread:
        // with the master user the list is applied with.
        m_snapshot.order = ClientListOrder(m_snapshot.list.records(), m_base.order,
                                           m_snapshot.masterFound ? m_snapshot.masterUser : -1,
                                           m_snapshot.masterFound && m_snapshot.globalConfig);
    }
    // Assigning empty containers releases the collector's references to the base records and the
    // interned texts.
    m_base.records = QList<ClientRec>();
    m_baseIndex = QHash<int, int>();
    m_texts = QSet<QString>();
}

ClientSnapshot ClientListSync::read(TAnyDBData &dm, ClientSnapshot::Kind kind, bool checkRights, ClientReadBase base)
{
    ClientSnapshot s;
    s.kind = kind;
    const bool load = kind == ClientSnapshot::Kind::Load;
    // The prefix tags each trace line with the kind of read.
    const QString prefix = load ? QStringLiteral("LoadClients -> ") : QStringLiteral("UpdateClients Error -> ");
    Collector rows(s, std::move(base));
    try {
        // Only a load reads the master options; a refresh leaves masterFound unset.
        if (load) {
            const AnyDBDataClients::MasterOptions o = AnyDBDataClients::ReadMasterOptions(dm);
            s.masterFound = o.found;
            s.masterUser = o.masterUser;
            s.globalConfig = o.globalCfg;
        }
        // In a load, any exception from a row ends the whole read at the outer handlers, and the
        // rows taken so far stay in the list.
        AnyDBDataClients::ReadClients(dm, [&](const AnyDBDataClients::ClientRow &row) {
            if (load) {
                rows.take(ClientRec::fromRow(row));
                return;
            }
            // A refresh skips a row it cannot take and goes on.
            try {
                rows.take(ClientRec::fromRow(row));
            } catch (const EZubDBError &) {
                throw;
            } catch (const std::exception &e) {
                s.traces << prefix + what(e);
            }
        });
    } catch (const EZubDBError &e) {
        s.error = e;
    } catch (const std::exception &e) {
        s.traces << prefix + what(e);
        s.complete = false;
    }
    // finish() runs after every outcome, so a partial load still gets its order and the base is
    // always released.
    rows.finish();
    // After a database error, the counts and the rights check are skipped.
    if (!s.error) {
        s.clientsCount = AnyDBDataClients::ClientsCount(dm);
        s.connectedCount = AnyDBDataClients::ConnectedCount(dm);
        if (checkRights) {
            s.rightsChecked = true;
            try {
                // An error in the rights check only adds a trace line; rightsChecked stays true
                // and lacksRights keeps its value.
                s.lacksRights = AnyDBDataClients::ClientsWithStateExist(dm, 1);
            } catch (const EZubDBError &e) {
                s.traces << QStringLiteral("CheckClientsState Error -> ") + e.message();
            } catch (const std::exception &e) {
                s.traces << QStringLiteral("CheckClientsState Error -> ") + what(e);
            }
        }
    }
    try {
        dm.CommitTransaction();
    } catch (...) {
        // The next read starts a transaction of its own anyway.
    }
    return s;
}

ClientListSync::Result ClientListSync::apply(ClientSnapshot s)
{
    for (const QString &line : s.traces)
        Trace::log(line);
    if (s.kind == ClientSnapshot::Kind::Load) {
        if (s.masterFound) {
            s.list.RootUID = s.masterUser;
            s.list.DoGlobalConfig = s.globalConfig;
        }
        // The backend type is taken from this object's data module, not from the module that did
        // the read.
        m_model->resetClients(std::move(s.list), s.newest, m_dm->DBDriverType() == dtMSSQL, std::move(s.order));
    } else {
        // Records are removed only after a read that saw every row.
        const bool removeGone = s.complete && !s.error;
        // An incomplete refresh still applies its changed and new rows; only the removals are held
        // back.
        m_model->applyChanges(std::move(s.rows), removeGone ? s.gone : std::vector<int>());
    }
    // The model is updated before the error is reported, so the rows read before the error are
    // shown.
    if (s.error) {
        m_lastError = s.error;
        return Result::DatabaseError;
    }
    return Result::Ok;
}
