#include "ClientListSync.h"

#include "AnyDBDataU.h"
#include "ClientListModel.h"
#include "ColumnTypes.h"
#include "DbException.h"
#include "Trace.h"

ClientListSync::ClientListSync(TAnyDBData *dm, ClientListModel *model)
    : m_dm(dm)
    , m_model(model)
{
}

bool ClientListSync::connected() const
{
    return m_dm && m_dm->Database() && m_dm->Database()->connected();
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
    } catch (const DbException &e) {
        m_lastError = e;
        return Result::DatabaseError;
    }
    return Result::Ok;
}

ClientListSync::Result ClientListSync::load()
{
    m_model->clearClients();
    if (!connected())
        return Result::NotConnected;
    m_model->setBackendIsMSSQL(m_dm->DBDriverType() == dtMSSQL);
    // The rows are read first and shown in one insertion; at an error the
    // records read so far stay.
    std::vector<ClientRec> rows;
    Result result = Result::Ok;
    try {
        const AnyDBDataClients::MasterOptions o = AnyDBDataClients::ReadMasterOptions(*m_dm);
        if (o.found) {
            m_model->list().RootUID = o.masterUser;
            m_model->list().DoGlobalConfig = o.globalCfg;
        }
        AnyDBDataClients::ReadClients(*m_dm, [&rows](const DbQuery &row) { rows.push_back(ClientRec::fromRow(row)); });
    } catch (const DbException &e) {
        m_lastError = e;
        result = Result::DatabaseError;
    } catch (const std::exception &e) {
        Trace::log(QStringLiteral("LoadClients -> ") + QString::fromUtf8(e.what()));
    }
    m_model->addClients(std::move(rows));
    return result;
}

ClientListSync::Result ClientListSync::refresh()
{
    if (!connected())
        return Result::NotConnected;
    m_model->beginRefresh();
    bool complete = true;
    try {
        AnyDBDataClients::ReadClients(*m_dm, [this](const DbQuery &row) {
            try {
                m_model->mergeClient(ClientRec::fromRow(row));
            } catch (const DbException &) {
                throw;
            } catch (const std::exception &e) {
                Trace::log(QStringLiteral("UpdateClients Error -> ") + QString::fromUtf8(e.what()));
            }
        });
    } catch (const DbException &e) {
        m_lastError = e;
        return Result::DatabaseError;
    } catch (const std::exception &e) {
        Trace::log(QStringLiteral("UpdateClients Error -> ") + QString::fromUtf8(e.what()));
        complete = false; // rows not read are not gone: keep their records
    }
    if (complete)
        m_model->endRefresh();
    return Result::Ok;
}

bool ClientListSync::clientLacksRights()
{
    try {
        return AnyDBDataClients::ClientsWithStateExist(*m_dm, 1);
    } catch (const DbException &e) {
        Trace::log(QStringLiteral("CheckClientsState Error -> ") + e.message());
    } catch (const std::exception &e) {
        Trace::log(QStringLiteral("CheckClientsState Error -> ") + QString::fromUtf8(e.what()));
    }
    return false;
}
