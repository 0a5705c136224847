#include "FirebirdErrors.h"

#include <iberror.h>

#include <QByteArray>

namespace {

struct CodeKind {
    ISC_STATUS code;
    TDBErrorKind kind;
};

// The one mapping table of the Firebird backend: error code of the status
// vector -> error kind. A vector often starts with a generic code ("Dynamic SQL
// Error", "SQL error code = -204") followed by the precise one, so the whole
// vector is searched and the first code with a row here decides.
const CodeKind kCodeTable[] = {
    // --- credentials
    {isc_login, TDBErrorKind::ekUserPwdInvalid},            // 335544472 user name and password are not defined
    {isc_login_error, TDBErrorKind::ekUserPwdInvalid},      // 335545106 error during login (authentication failed)
    // --- server unreachable or connection dropped
    {isc_network_error, TDBErrorKind::ekServerGone},        // 335544721 unable to complete network request to host
    {isc_net_connect_err, TDBErrorKind::ekServerGone},      // 335544722 failed to establish a connection
    {isc_net_connect_listen_err, TDBErrorKind::ekServerGone}, // 335544723 error while listening for an incoming connection
    {isc_net_read_err, TDBErrorKind::ekServerGone},         // 335544726 error reading data from the connection
    {isc_net_write_err, TDBErrorKind::ekServerGone},        // 335544727 error writing data to the connection
    {isc_lost_db_connection, TDBErrorKind::ekServerGone},   // 335544741 connection lost to database
    {isc_conn_lost, TDBErrorKind::ekServerGone},            // 335544648 connection lost to pipe server
    {isc_att_shutdown, TDBErrorKind::ekServerGone},         // 335544856 connection shutdown
    {isc_shutdown, TDBErrorKind::ekServerGone},             // 335544528 database shutdown
    {isc_unavailable, TDBErrorKind::ekServerGone},          // 335544375 unavailable database
    {isc_connect_reject, TDBErrorKind::ekServerGone},       // 335544421 connection rejected by remote interface
    // --- lock conflicts
    {isc_lock_conflict, TDBErrorKind::ekRecordLocked},      // 335544345 lock conflict on no wait transaction
    {isc_deadlock, TDBErrorKind::ekRecordLocked},           // 335544336 deadlock
    {isc_update_conflict, TDBErrorKind::ekRecordLocked},    // 335544451 update conflicts with concurrent update
    {isc_concurrent_transaction, TDBErrorKind::ekRecordLocked}, // 335544878 concurrent transaction number is ...
    {isc_lock_timeout, TDBErrorKind::ekRecordLocked},       // 335544510 lock time-out on wait transaction
    // --- constraints
    {isc_unique_key_violation, TDBErrorKind::ekUKViolated}, // 335544665 violation of PRIMARY or UNIQUE KEY constraint
    {isc_no_dup, TDBErrorKind::ekUKViolated},               // 335544349 attempt to store duplicate value in unique index
    {isc_foreign_key, TDBErrorKind::ekFKViolated},          // 335544466 violation of FOREIGN KEY constraint
    // --- missing objects
    {isc_dsql_relation_err, TDBErrorKind::ekObjNotExists},  // 335544580 table unknown
    {isc_dsql_field_err, TDBErrorKind::ekObjNotExists},     // 335544578 column unknown
    {isc_dsql_procedure_err, TDBErrorKind::ekObjNotExists}, // 335544581 procedure unknown
    {isc_dsql_function_err, TDBErrorKind::ekObjNotExists},  // 335544586 function unknown
    {isc_dsql_domain_not_found, TDBErrorKind::ekObjNotExists}, // 335544641 domain not found
    {isc_gennotdef, TDBErrorKind::ekObjNotExists},          // 335544463 generator is not defined
    {isc_dsql_table_not_found, TDBErrorKind::ekObjNotExists}, // 336397206 DROP TABLE of an unknown table
    {isc_dsql_view_not_found, TDBErrorKind::ekObjNotExists},  // 336397207 DROP VIEW of an unknown view
    {isc_dyn_table_not_found, TDBErrorKind::ekObjNotExists},  // 336068849 table not found (DDL)
    {isc_dyn_view_not_found, TDBErrorKind::ekObjNotExists},   // 336068662 view not found (DDL)
    {isc_dyn_proc_not_found, TDBErrorKind::ekObjNotExists},   // 336068748 procedure not found (DDL)
    {isc_dyn_func_not_found, TDBErrorKind::ekObjNotExists},   // 336068649 function not found (DDL)
    {isc_dyn_gen_not_found, TDBErrorKind::ekObjNotExists},    // 336068822 generator not found (DDL)
    {isc_dyn_index_not_found, TDBErrorKind::ekObjNotExists},  // 336068656 index not found (DDL)
    {isc_dyn_trig_not_found, TDBErrorKind::ekObjNotExists},   // 336068755 trigger not found (DDL)
    {isc_dyn_domain_not_found, TDBErrorKind::ekObjNotExists}, // 336068697 domain not found (DDL)
    {isc_dyn_exception_not_found, TDBErrorKind::ekObjNotExists}, // 336068752 exception not found (DDL)
    {isc_dyn_role_not_found, TDBErrorKind::ekObjNotExists},   // 336068763 role not found (DDL)
    // --- row counts of singleton statements
    {isc_sing_select_err, TDBErrorKind::ekTooManyRows},     // 335544652 multiple rows in singleton select
    {isc_stream_eof, TDBErrorKind::ekNoDataFound},          // 335544374 attempt to fetch past the last record
    // --- cancelled by request
    {isc_cancelled, TDBErrorKind::ekCmdAborted},            // 335544794 operation was cancelled
    // --- parameter messages that do not fit the statement
    {isc_dsql_sqlda_err, TDBErrorKind::ekInvalidParams},    // 335544583 SQLDA error
    {isc_dsql_var_count_err, TDBErrorKind::ekInvalidParams}, // 335544584 count of parameters does not match
    {isc_dsql_sqlda_value_err, TDBErrorKind::ekInvalidParams}, // 335544713 incorrect values within SQLDA structure
    {isc_dsql_sqlvar_index, TDBErrorKind::ekInvalidParams}, // 336003106 wrong parameter index
};

} // namespace

namespace FirebirdErrors {

Firebird::IMaster *master()
{
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    return m;
}

TDBErrorKind kindOfCode(int code)
{
    for (const CodeKind &row : kCodeTable) {
        if (row.code == code)
            return row.kind;
    }
    return TDBErrorKind::ekOther;
}

// Walks the error codes of a status vector: (isc_arg_gds, code) pairs among
// argument entries; isc_arg_cstring takes two slots, every other type one.
template <typename Visit>
static void forEachEntry(const intptr_t *v, Visit visit)
{
    if (!v)
        return;
    while (*v != isc_arg_end) {
        const intptr_t type = v[0];
        if (type == isc_arg_cstring) {
            visit(type, v[1], reinterpret_cast<const char *>(v[2]), int(v[1]));
            v += 3;
        } else {
            visit(type, v[1], reinterpret_cast<const char *>(v[1]), -1);
            v += 2;
        }
    }
}

TDBErrorKind kindOf(const intptr_t *errors)
{
    TDBErrorKind kind = TDBErrorKind::ekOther;
    bool found = false;
    forEachEntry(errors, [&](intptr_t type, intptr_t value, const char *, int) {
        if (found || type != isc_arg_gds)
            return;
        const TDBErrorKind k = kindOfCode(int(value));
        if (k != TDBErrorKind::ekOther) {
            kind = k;
            found = true;
        }
    });
    return kind;
}

DbException toException(Firebird::IStatus *status)
{
    const intptr_t *errors = status->getErrors();
    int code = 0;
    QString sqlState;
    forEachEntry(errors, [&](intptr_t type, intptr_t value, const char *text, int) {
        if (type == isc_arg_gds && code == 0)
            code = int(value);
        else if (type == isc_arg_sql_state && sqlState.isEmpty() && text)
            sqlState = QString::fromLatin1(text);
    });
    if (sqlState.isEmpty() && errors && errors[0] == isc_arg_gds && errors[1] != 0) {
        // Older servers send no SQLSTATE: the client library derives it from the codes.
        char state[6] = {0};
        fb_sqlstate(state, errors);
        sqlState = QString::fromLatin1(state, int(qstrnlen(state, 5)));
    }
    QByteArray buffer(4096, '\0');
    const unsigned n = master()->getUtilInterface()->formatStatus(buffer.data(), unsigned(buffer.size()), status);
    buffer.truncate(int(qMin<unsigned>(n, unsigned(buffer.size()))));
    QString message = QString::fromUtf8(buffer).trimmed();
    if (message.isEmpty())
        message = QStringLiteral("Firebird error %1").arg(code);
    return DbException(dtFirebird, message, kindOf(errors), code, 0, sqlState);
}

DbException error(const QString &message, TDBErrorKind kind)
{
    return DbException(dtFirebird, message, kind);
}

} // namespace FirebirdErrors
