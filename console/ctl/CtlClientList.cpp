/*
 * Fills the ClientActionTarget's ClientList from the registry and answers the lookups the client
 * actions need. load calls loadOptions first, which clears the list and sets the master user, push
 * switch, newest versions and rights defaults. This order matters because each row read afterwards
 * is marked outdated against those newest versions. load then commits the transaction. The rights
 * defaults sit in a three-entry array indexed by column type and guarded by ColumnTypes::isRight.
 */
#include "CtlClientList.h"

#include "AnyDBDataClients.h"
#include "AnyDBDataU.h"
#include "ColumnTypes.h"

void CtlClientList::load(TAnyDBData &dm)
{
    loadOptions(dm);
    AnyDBDataClients::ReadClients(dm, [this](const AnyDBDataClients::ClientRow &row) {
        ClientRec rec = ClientRec::fromRow(row);
        rec.IsOldVer = ClientRules::isOldVersion(rec, m_list.newest);
        rec.Found = true;
        m_list.append(std::move(rec));
    });
    dm.CommitTransaction();
}

void CtlClientList::loadOptions(TAnyDBData &dm)
{
    m_list.clear();
    const AnyDBDataClients::MasterOptions master = AnyDBDataClients::ReadMasterOptions(dm);
    // Without a master-options row there is no master, shown as RootUID -1, and the push switch is
    // off.
    m_list.RootUID = master.found ? master.masterUser : -1;
    m_list.DoGlobalConfig = master.found && master.globalCfg;
    const AnyDBDataClients::RegistryOptions options = AnyDBDataClients::ReadRegistryOptions(dm);
    // When no registry options are found, the rights defaults keep their earlier values.
    if (options.found) {
        m_list.newest.NewAppVer = options.maxZubVer;
        m_list.newest.NewAppVerMac = options.maxZubOsxVer;
        m_list.newest.NewAppVerKTR = options.maxKtrVer;
        m_defaults = {options.defWrite, options.defConfig, options.defPrivate};
    }
}

void CtlClientList::removeClient(int uid)
{
    const int i = m_list.indexOfUid(uid);
    // An unknown UID changes nothing.
    if (i >= 0)
        m_list.removeRange(i, i);
}

void CtlClientList::setHeaderDefault(int columnType, bool value)
{
    if (ColumnTypes::isRight(columnType))
        m_defaults[size_t(columnType)] = value;
}

bool CtlClientList::headerDefault(int columnType) const
{
    return ColumnTypes::isRight(columnType) && m_defaults[size_t(columnType)];
}

QList<int> CtlClientList::resolve(const QString &operand) const
{
    QList<int> uids;
    bool isNumber = false;
    // An operand that parses as an integer, e.g. "42", is only ever a UID: it yields that UID if
    // listed, else nothing, and is never matched as a computer name.
    const int uid = operand.toInt(&isNumber);
    if (isNumber) {
        if (m_list.findUid(uid))
            uids << uid;
        return uids;
    }
    // A name can match several clients, or none, which gives an empty list.
    for (const ClientRec &rec : m_list.records()) {
        if (rec.Comp.compare(operand, Qt::CaseInsensitive) == 0)
            uids << rec.UID;
    }
    return uids;
}
