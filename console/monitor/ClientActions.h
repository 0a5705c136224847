#pragma once

#include <QList>

#include <functional>

class ClientActionTarget;
class EZubDBError;
class TAnyDBData;

// The administrator's actions on clients: remove, block, unblock, the three
// rights, the defaults for new clients, the master user and the push of the
// master's configuration. Each changes the registry through the data module
// and then the record and its row. A database error of one client is
// reported through the hooks and the action goes on with the next; other
// errors propagate. Widget-free: questions and boxes are hooks.
class ClientActions
{
public:
    struct Hooks {
        // The database error box.
        std::function<void(const EZubDBError &)> databaseError;
        // An information box with text textId and caption captionId.
        std::function<void(int textId, int captionId)> informationBox;
        // Remove: "block the connected clients instead?" (Yes = true).
        std::function<bool()> askBlockInsteadOfRemove;
        // Switching the configuration push on: true to go on.
        std::function<bool()> confirmGlobalConfig;
    };

    ClientActions(TAnyDBData *dm, ClientActionTarget *model, bool doBlock);
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    bool doBlock() const { return m_doBlock; }

    // uids: the selected clients, as the grid lists them from the last row up.
    void remove(const QList<int> &uids);
    void block(const QList<int> &uids);
    void unblock(const QList<int> &uids);
    void setMaster(const QList<int> &uids);
    // clickedUid: the lowest selected row's client.
    void toggleGlobalConfig(int clickedUid);

    // A rights check box of a data row (column type 0, 1 or 2).
    void setRight(int uid, int columnType, bool value);
    // A rights check box of the header: the default for new clients.
    void setDefaultRight(int columnType, bool value);

    struct States {
        bool remove = false;
        bool block = false;
        bool unblock = false;
        bool globalConfig = false; // only on the master client running Windows
        bool globalConfigChecked = false;
        bool masterChecked = false;
    };
    States states(const QList<int> &uids, int clickedUid) const;

private:
    bool commitMain();
    bool blockOne(int uid);
    void databaseError(const EZubDBError &e);

    TAnyDBData *m_dm;
    ClientActionTarget *m_model;
    bool m_doBlock;
    Hooks m_hooks;
};
