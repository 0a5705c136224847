/*
 * Manages server users through a services-manager attachment. The constructor builds an attach
 * parameter block and attaches either to the local service manager or to one prefixed with the
 * host. Each add, modify or delete starts a service action made of one tag plus its items, then
 * drains the service's output so the call returns only once the action is finished. users()
 * instead queries the user list in pieces, joins them and walks the tagged items for the user
 * names. Every library call runs inside FirebirdErrors::guarded, so Firebird exceptions reach the
 * caller as DbException.
 */
#include "FirebirdServiceUsers.h"

#include "FirebirdEngine.h"
#include "FirebirdErrors.h"

#include <QtEndian>

using namespace Firebird;

namespace {

// A services parameter block built with IXpbBuilder, copied out.
template <typename Fill>
QByteArray buildSpb(unsigned kind, Fill fill)
{
    // The builder is created inside guarded, so a failure to create it also becomes DbException. A
    // throw from fill or from reading the buffer disposes the builder before it propagates. The
    // bytes are copied into the QByteArray before dispose, so the returned block never points into
    // the builder.
    return FirebirdErrors::guarded([&] {
        FbStatus fs;
        auto *st = fs.get();
        IXpbBuilder *b = FirebirdErrors::master()->getUtilInterface()->getXpbBuilder(st, kind, nullptr, 0);
        QByteArray out;
        try {
            fill(st, b);
            out = QByteArray(reinterpret_cast<const char *>(b->getBuffer(st)), int(b->getBufferLength(st)));
        } catch (...) {
            b->dispose();
            throw;
        }
        b->dispose();
        return out;
    });
}

// Trimmed, upper-cased, then UTF-8 encoded: " alice " is sent as ALICE. Each action that names a
// user goes through here.
QByteArray userName(const QString &name)
{
    return name.trimmed().toUpper().toUtf8();
}

} // namespace

FirebirdServiceUsers::FirebirdServiceUsers(const Login &login)
{
    const QByteArray spb = buildSpb(IXpbBuilder::SPB_ATTACH, [&](ThrowStatusWrapper *st, IXpbBuilder *b) {
        // Each item is optional: an empty user or password, or a timeout of 0 or less, leaves that
        // item out of the block entirely.
        if (!login.user.isEmpty())
            b->insertString(st, isc_spb_user_name, login.user.toUtf8().constData());
        if (!login.password.isEmpty())
            b->insertString(st, isc_spb_password, login.password.toUtf8().constData());
        if (login.timeoutSeconds > 0)
            b->insertInt(st, isc_spb_connect_timeout, login.timeoutSeconds);
    });
    // A blank host gives plain service_mgr. Host " db1 " is trimmed and gives db1:service_mgr.
    const QByteArray name = (login.host.trimmed().isEmpty() ? QStringLiteral("service_mgr")
                                                            : login.host.trimmed() + QStringLiteral(":service_mgr"))
                                .toUtf8();
    FirebirdEngine::keepProgramSignals([&] {
        FirebirdErrors::guarded([&] {
            FbStatus fs;
            // The dispatcher reference is released on both paths, after a successful attach and
            // after a throwing one. When the attach throws, the constructor propagates the
            // DbException.
            IProvider *provider = FirebirdErrors::master()->getDispatcher();
            try {
                m_service = provider->attachServiceManager(fs.get(), name.constData(), unsigned(spb.size()),
                                                           reinterpret_cast<const unsigned char *>(spb.constData()));
            } catch (...) {
                provider->release();
                throw;
            }
            provider->release();
        });
    });
}

FirebirdServiceUsers::~FirebirdServiceUsers()
{
    if (!m_service)
        return;
    // detach releases the interface only on success. If it throws, the reference is just released
    // and the error is swallowed, since a destructor must not throw.
    try {
        FbStatus fs;
        m_service->detach(fs.get());
    } catch (...) {
        m_service->release();
    }
}

void FirebirdServiceUsers::start(const QByteArray &spb)
{
    FirebirdErrors::guarded([&] {
        FbStatus fs;
        m_service->start(fs.get(), unsigned(spb.size()), reinterpret_cast<const unsigned char *>(spb.constData()));
    });
}

// Reads the service's output until it has none left: the action is done and
// any failure has been reported through the status.
void FirebirdServiceUsers::waitUntilDone()
{
    // Each round asks for one line of service output. A reply starts with the item tag and a
    // 2-byte little-endian length. A reply with another tag, or with length 0, means the service
    // has nothing left to say. A failed action surfaces as a DbException from the query inside
    // guarded. At most 10000 rounds are read.
    const unsigned char receive[] = {isc_info_svc_line};
    QByteArray buffer(4096, '\0');
    for (int round = 0; round < 10000; ++round) {
        FirebirdErrors::guarded([&] {
            FbStatus fs;
            m_service->query(fs.get(), 0, nullptr, sizeof(receive), receive, unsigned(buffer.size()),
                             reinterpret_cast<unsigned char *>(buffer.data()));
        });
        const auto *p = reinterpret_cast<const unsigned char *>(buffer.constData());
        if (p[0] != isc_info_svc_line)
            return;
        const quint16 length = qFromLittleEndian<quint16>(p + 1);
        if (length == 0)
            return;
    }
}

QStringList FirebirdServiceUsers::users()
{
    // Only the display action is started; the list is then collected with isc_info_svc_get_users
    // queries.
    start(buildSpb(IXpbBuilder::SPB_START,
                   [](ThrowStatusWrapper *st, IXpbBuilder *b) { b->insertTag(st, isc_action_svc_display_user); }));
    const unsigned char receive[] = {isc_info_svc_get_users};
    QByteArray data;
    QByteArray buffer(65535, '\0');
    // The list may come in several pieces; an empty piece ends it.
    for (int round = 0; round < 1000; ++round) {
        FirebirdErrors::guarded([&] {
            FbStatus fs;
            m_service->query(fs.get(), 0, nullptr, sizeof(receive), receive, unsigned(buffer.size()),
                             reinterpret_cast<unsigned char *>(buffer.data()));
        });
        const auto *p = reinterpret_cast<const unsigned char *>(buffer.constData());
        // Each reply is the tag, a 2-byte length, then the payload. The payload after the 3-byte
        // header is appended, capped to what the buffer holds. Collection ends at a reply with
        // another tag, a zero length, or after 1000 rounds.
        if (p[0] != isc_info_svc_get_users)
            break;
        const quint16 length = qFromLittleEndian<quint16>(p + 1);
        if (length == 0)
            break;
        data.append(buffer.constData() + 3, qMin<int>(length, buffer.size() - 3));
    }

    // Items: a tag, then a string (2-byte length) or a 4-byte number.
    QStringList names;
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype n = data.size();
    qsizetype i = 0;
    // Only user-name strings are kept. Other string items are skipped by their length and number
    // items by 4 bytes. Example: tag, length 6, "SYSDBA" moves i forward by 1 + 2 + 6 = 9 and adds
    // SYSDBA. A length running past the collected data ends parsing with the names found so far.
    while (i < n) {
        const unsigned char tag = p[i++];
        switch (tag) {
        case isc_spb_sec_username:
        case isc_spb_sec_password:
        case isc_spb_sec_groupname:
        case isc_spb_sec_firstname:
        case isc_spb_sec_middlename:
        case isc_spb_sec_lastname: {
            if (i + 2 > n)
                return names;
            const quint16 len = qFromLittleEndian<quint16>(p + i);
            i += 2;
            if (i + len > n)
                return names;
            if (tag == isc_spb_sec_username)
                names << QString::fromUtf8(reinterpret_cast<const char *>(p + i), len).trimmed();
            i += len;
            break;
        }
        case isc_spb_sec_userid:
        case isc_spb_sec_groupid:
        case isc_spb_sec_admin:
            // Number items are skipped without being read. If fewer than 4 bytes remain, i passes
            // n and the loop ends.
            i += 4;
            break;
        default:
            // isc_info_end, isc_info_truncated or anything unknown: stop.
            return names;
        }
    }
    return names;
}

void FirebirdServiceUsers::addUser(const QString &name, const QString &password, bool admin)
{
    // The password is always sent. The admin item is added only when admin is true, so false sends
    // no admin item at all.
    start(buildSpb(IXpbBuilder::SPB_START, [&](ThrowStatusWrapper *st, IXpbBuilder *b) {
        b->insertTag(st, isc_action_svc_add_user);
        b->insertString(st, isc_spb_sec_username, userName(name).constData());
        b->insertString(st, isc_spb_sec_password, password.toUtf8().constData());
        if (admin)
            b->insertInt(st, isc_spb_sec_admin, 1);
    }));
    // Makes the call return only after the service has finished the action, with any failure
    // thrown.
    waitUntilDone();
}

void FirebirdServiceUsers::modifyUser(const QString &name, const QString &password, bool admin)
{
    // Same block as addUser but with the modify action. Here too, admin false leaves the admin
    // item out rather than sending 0.
    start(buildSpb(IXpbBuilder::SPB_START, [&](ThrowStatusWrapper *st, IXpbBuilder *b) {
        b->insertTag(st, isc_action_svc_modify_user);
        b->insertString(st, isc_spb_sec_username, userName(name).constData());
        b->insertString(st, isc_spb_sec_password, password.toUtf8().constData());
        if (admin)
            b->insertInt(st, isc_spb_sec_admin, 1);
    }));
    waitUntilDone();
}

void FirebirdServiceUsers::deleteUser(const QString &name)
{
    // Only the upper-cased name travels with the delete action.
    start(buildSpb(IXpbBuilder::SPB_START, [&](ThrowStatusWrapper *st, IXpbBuilder *b) {
        b->insertTag(st, isc_action_svc_delete_user);
        b->insertString(st, isc_spb_sec_username, userName(name).constData());
    }));
    waitUntilDone();
}
