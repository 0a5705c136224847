/*
 * Carries out the administrator's client actions against the registry through TAnyDBData and
 * mirrors each success into the records and rows of the ClientActionTarget. Each writing action
 * first commits the main transaction through commitMain and stops if that fails. Clients are then
 * handled one by one: a database error goes to the databaseError hook and the loop moves to the
 * next uid, and uids not in the list are skipped. Questions and boxes come only through the hooks;
 * an unset question hook means no block in remove and no stop in toggleGlobalConfig.
 */
#include "ClientActions.h"

#include "AnyDBDataU.h"
#include "ClientActionTarget.h"
#include "ColumnTypes.h"

ClientActions::ClientActions(TAnyDBData *dm, ClientActionTarget *model, bool doBlock)
    : m_dm(dm)
    , m_model(model)
    , m_doBlock(doBlock)
{
}

bool ClientActions::commitMain()
{
    // What the main transaction read so far is committed, so the action
    // starts on fresh data. A connection that fails here fails the action
    // as a database error, like its own statements.
    try {
        m_dm->CommitTransaction();
    } catch (const EZubDBError &e) {
        databaseError(e);
        return false;
    }
    return true;
}

void ClientActions::databaseError(const EZubDBError &e)
{
    // With no hook set, the error goes no further.
    if (m_hooks.databaseError)
        m_hooks.databaseError(e);
}

// The block is written first and the record changes only after the database accepted it; a blocked
// client is also shown as disconnected. Returns false for an unknown uid or a failed write.
bool ClientActions::blockOne(int uid)
{
    ClientRec *rec = m_model->recordByUid(uid);
    if (!rec)
        return false;
    try {
        m_dm->BlockUser(uid);
    } catch (const EZubDBError &e) {
        databaseError(e);
        return false;
    }
    rec->Connected = false;
    rec->Blocked = true;
    m_model->refillRow(uid);
    return true;
}

void ClientActions::remove(const QList<int> &uids)
{
    if (!commitMain())
        return;
    bool blockConnected = false;
    // The question is asked once for the whole selection, and only if at least one selected client
    // is connected and not yet blocked; without m_doBlock every client is deleted.
    if (m_doBlock) {
        bool ask = false;
        for (int uid : uids) {
            const ClientRec *rec = m_model->recordByUid(uid);
            if (rec && rec->Connected && !rec->Blocked)
                ask = true;
        }
        if (ask && m_hooks.askBlockInsteadOfRemove)
            blockConnected = m_hooks.askBlockInsteadOfRemove();
    }
    for (int uid : uids) {
        const ClientRec *rec = m_model->recordByUid(uid);
        if (!rec)
            continue;
        // With Yes, connected clients are blocked instead of deleted and stay in the list; the
        // others are still deleted.
        if (blockConnected && rec->Connected) {
            blockOne(uid);
            continue;
        }
        try {
            m_dm->DeleteUser(uid);
        } catch (const EZubDBError &e) {
            databaseError(e);
            continue;
        }
        if (m_model->list().RootUID == uid)
            m_model->list().RootUID = -1; // the database clears the pointer with the row
        // The row goes only after DeleteUser succeeded, so a failed delete leaves the client
        // shown.
        m_model->removeClient(uid);
    }
}

void ClientActions::block(const QList<int> &uids)
{
    if (!commitMain())
        return;
    for (int uid : uids)
        blockOne(uid);
}

void ClientActions::unblock(const QList<int> &uids)
{
    if (!commitMain())
        return;
    for (int uid : uids) {
        ClientRec *rec = m_model->recordByUid(uid);
        // Only blocked records are written; Connected is left as it is.
        if (!rec || !rec->Blocked)
            continue;
        try {
            m_dm->UnBlockUser(uid);
        } catch (const EZubDBError &e) {
            databaseError(e);
            continue;
        }
        rec->Blocked = false;
        m_model->refillRow(uid);
    }
}

void ClientActions::setRight(int uid, int columnType, bool value)
{
    ClientRec *rec = m_model->recordByUid(uid);
    if (!rec || !ColumnTypes::isRight(columnType))
        return;
    // The row is redrawn even when nothing is written, so the clicked check box goes back to the
    // record's value.
    if (!commitMain()) {
        m_model->refillRow(uid);
        return;
    }
    // Only write and configuration access are guarded for the master; the default branch still
    // changes for it.
    const bool masterRule = columnType == ColumnTypes::Write || columnType == ColumnTypes::Config;
    if (masterRule && m_model->isMaster(*rec)) {
        // The master always keeps write and configuration access.
        m_model->refillRow(uid);
        return;
    }
    try {
        switch (columnType) {
        case ColumnTypes::Write:
            m_dm->SetUserWriteAccess(uid, value);
            rec->CanWrite = value;
            break;
        case ColumnTypes::Config:
            m_dm->SetUserConfigAccess(uid, value);
            rec->CanConfig = value;
            break;
        default:
            m_dm->SetPrivateActive(uid, value);
            rec->PrivateActive = value;
            break;
        }
    } catch (const EZubDBError &) {
        if (m_hooks.informationBox)
            m_hooks.informationBox(423, 403);
    }
    m_model->refillRow(uid);
}

void ClientActions::setDefaultRight(int columnType, bool value)
{
    if (!ColumnTypes::isRight(columnType))
        return;
    if (!commitMain())
        return;
    try {
        switch (columnType) {
        case ColumnTypes::Write:
            m_dm->SetDefaultWrite(value);
            break;
        case ColumnTypes::Config:
            m_dm->SetDefaultConfig(value);
            break;
        default:
            m_dm->SetDefaultPrivate(value);
            break;
        }
    } catch (const EZubDBError &e) {
        // The header keeps showing what the database holds.
        databaseError(e);
        return;
    }
    m_model->setHeaderDefault(columnType, value);
}

void ClientActions::setMaster(const QList<int> &uids)
{
    if (!commitMain())
        return;
    ClientList &list = m_model->list();
    for (int uid : uids) {
        ClientRec *rec = m_model->recordByUid(uid);
        if (!rec)
            continue;
        // A toggle: a master loses only the flag, while a new master also gets write and
        // configuration access. The old values are kept so a failed write restores all three.
        const bool wasMaster = m_model->isMaster(*rec);
        const bool oldWrite = rec->CanWrite;
        const bool oldConfig = rec->CanConfig;
        const bool oldFlag = rec->IsMaster;
        if (wasMaster) {
            rec->IsMaster = false;
        } else {
            rec->IsMaster = true;
            rec->CanWrite = true;
            rec->CanConfig = true;
        }
        try {
            m_dm->SetMasterUser(uid, rec->IsMaster);
            // Taking the flag from the root client also clears the root, in the database and in
            // the list.
            if (list.RootUID == uid && !rec->IsMaster) {
                m_dm->ResetRootUser();
                list.RootUID = -1;
            }
        } catch (const EZubDBError &e) {
            rec->IsMaster = oldFlag;
            rec->CanWrite = oldWrite;
            rec->CanConfig = oldConfig;
            databaseError(e);
        }
        m_model->refillAll(); // the master's name and colour show in its row
    }
}

void ClientActions::toggleGlobalConfig(int clickedUid)
{
    ClientList &list = m_model->list();
    // Only switching on asks for confirmation; switching off asks nothing.
    const bool switchOn = !list.DoGlobalConfig;
    if (switchOn && m_hooks.confirmGlobalConfig && !m_hooks.confirmGlobalConfig())
        return;
    if (!commitMain())
        return;
    list.DoGlobalConfig = switchOn;
    try {
        if (!switchOn) {
            m_dm->ResetRootUser();
            list.RootUID = -1;
        } else if (ClientRec *rec = m_model->recordByUid(clickedUid)) {
            m_dm->SetRootUser(clickedUid);
            list.RootUID = clickedUid;
            rec->CanConfig = true;
        }
    } catch (const EZubDBError &e) {
        databaseError(e);
    }
    // The push flag is written in its own step, so a failed root change is reported and the flag
    // is still stored.
    try {
        m_dm->SetDoGlobalSettigns(switchOn);
    } catch (const EZubDBError &e) {
        databaseError(e);
        m_model->refillAll();
        return;
    }
    m_model->refillAll();
}

ClientActions::States ClientActions::states(const QList<int> &uids, int clickedUid) const
{
    // Counts only uids found in the list. Example: two blocked and one unblocked client give
    // remove, block and unblock all true; an empty selection gives all three false. The
    // configuration states stay false when the clicked uid is not found.
    States s;
    int blocked = 0;
    int notBlocked = 0;
    for (int uid : uids) {
        const ClientRec *rec = m_model->list().findUid(uid);
        if (!rec)
            continue;
        if (rec->Blocked)
            ++blocked;
        else
            ++notBlocked;
    }
    s.remove = blocked + notBlocked > 0;
    s.block = notBlocked > 0;
    s.unblock = blocked > 0;
    s.globalConfigChecked = m_model->list().DoGlobalConfig;
    if (const ClientRec *rec = m_model->list().findUid(clickedUid)) {
        s.masterChecked = m_model->isMaster(*rec);
        s.globalConfig = s.masterChecked && rec->OS == 0;
    }
    return s;
}
