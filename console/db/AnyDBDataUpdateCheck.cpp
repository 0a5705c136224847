/*
 * Reads the lowest "ver" of users rows with os = 0 and prod = 0, and writes maxzubver into
 * options, both on the module's main query; the read gives 0 on any failure, the write commits and
 * raises through raisingZubErrors.
 */
#include "AnyDBDataUpdateCheck.h"

#include "AnyDBDataU.h"
#include "DbQuery.h"
#include "DbTransaction.h"

// Every statement here is a fixed text; the only value formatted in is an
// integer.

namespace AnyDBDataUpdateCheck {

int OldestClientVersion(TAnyDBData &dm)
{
    if (!dm.Database() || !dm.Database()->connected())
        return 0;
    try {
        if (dm.Transaction()->active())
            dm.Transaction()->commit();
        DbQuery *q = dm.Query();
        q->close();
        q->setSQL(QStringLiteral("SELECT MIN(ver) FROM users WHERE os = 0 AND prod = 0"));
        q->open();
        // No row, or MIN over no matching rows (NULL), both become 0.
        const QVariant v = q->eof() ? QVariant() : q->field(0);
        q->close();
        // Negative versions are clamped, so -5 returns 0.
        return v.isNull() ? 0 : qMax(0, v.toInt());
    } catch (...) {
        return 0;
    }
}

void SetMaxZubVer(TAnyDBData &dm, int version)
{
    TAnyDBData::raisingZubErrors([&] {
        DbQuery *q = dm.Query();
        q->close();
        q->setSQL(QStringLiteral("UPDATE options SET maxzubver = %1").arg(version));
        q->execSQL();
        if (dm.Transaction()->active())
            dm.Transaction()->commit();
    });
}

} // namespace AnyDBDataUpdateCheck
