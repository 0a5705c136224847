#include "ClientListSync.h"

#include "AnyDBDataClients.h"
#include "AnyDBDataU.h"
#include "ClientListModel.h"
#include "ColumnTypes.h"
#include "ZubExceptions.h"
#include "Trace.h"

namespace {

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
    return m_dm && m_dm->IsConnected();
}

ClientListSync::Result ClientListSync::readRegistryOptions()
{
    if (!connected())
        return Result::NotConnected;
    try {
        const AnyDBDataClients::RegistryOptions o = AnyDBDataClients::ReadRegistryOptions(*m_dm);
        if (o.found) {
            m_model->setHeaderDefault(ColumnTypes::Write, o.defWrite);
            m_model->setHeaderDefault(ColumnTypes::Config, o.defConfig);
            m_model->setHeaderDefault(ColumnTypes::Private, o.defPrivate);
            ClientRules::NewestVersions newest;
            newest.NewAppVer = o.maxZubVer;
            newest.NewAppVerMac = o.maxZubOsxVer;
            newest.NewAppVerKTR = o.maxKtrVer;
            m_model->setNewestVersions(newest);
        }
    } catch (const EZubDBError &e) {
        m_lastError = e;
        return Result::DatabaseError;
    }
    return Result::Ok;
}

ClientSnapshot ClientListSync::read(TAnyDBData &dm, ClientSnapshot::Kind kind, bool checkRights)
{
    ClientSnapshot s;
    s.kind = kind;
    const bool load = kind == ClientSnapshot::Kind::Load;
    const QString prefix = load ? QStringLiteral("LoadClients -> ") : QStringLiteral("UpdateClients Error -> ");
    try {
        if (load) {
            const AnyDBDataClients::MasterOptions o = AnyDBDataClients::ReadMasterOptions(dm);
            s.masterFound = o.found;
            s.masterUser = o.masterUser;
            s.globalConfig = o.globalCfg;
        }
        AnyDBDataClients::ReadClients(dm, [&](const AnyDBDataClients::ClientRow &row) {
            if (load) {
                s.rows.push_back(ClientRec::fromRow(row));
                return;
            }
            // A refresh skips a row it cannot take and goes on.
            try {
                s.rows.push_back(ClientRec::fromRow(row));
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
    if (!s.error) {
        s.clientsCount = AnyDBDataClients::ClientsCount(dm);
        s.connectedCount = AnyDBDataClients::ConnectedCount(dm);
        if (checkRights) {
            s.rightsChecked = true;
            try {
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
        m_model->clearClients(); // empty already, unless rows came in between
        m_model->setBackendIsMSSQL(m_dm->DBDriverType() == dtMSSQL);
        if (s.masterFound) {
            m_model->list().RootUID = s.masterUser;
            m_model->list().DoGlobalConfig = s.globalConfig;
        }
        m_model->addClients(std::move(s.rows));
    } else {
        m_model->beginRefresh();
        for (const ClientRec &row : s.rows)
            m_model->mergeClient(row);
        // Records are removed only after a read that saw every row.
        if (s.complete && !s.error)
            m_model->endRefresh();
    }
    if (s.error) {
        m_lastError = s.error;
        return Result::DatabaseError;
    }
    return Result::Ok;
}
