/*
 * Splits a schema script into statements and runs them one after another on a connection. split
 * reads the text once with a small state machine that knows when it is inside a quoted literal, a
 * bracketed or backquoted name, or a comment, so separators there do not count. At each line start
 * in plain code it looks for the back-end's directive line (GO, SET TERM, DELIMITER). Such a line
 * ends the current statement, and SET TERM or DELIMITER also swaps the terminator. execute offers
 * each statement to the backend's script command hook first, then prepares and runs the rest in
 * one transaction inside the connection's guard.
 */
#include "DbScript.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "SqlEscapes.h"

#include <QRegularExpression>

namespace {

// Where the scanner is: plain code, inside a single-quoted, double-quoted, backquoted or bracketed
// literal, inside a line comment, or inside a block comment.
enum class State { Normal, Single, Double, Back, Bracket, Line, Block };

// SQLite triggers carry ";" inside BEGIN ... END: such a statement ends only
// at the separator after its END.
bool insideSqliteTrigger(const QString &statement)
{
    static const QRegularExpression trigger(QStringLiteral("^CREATE\\s+(TEMP\\s+|TEMPORARY\\s+)?TRIGGER\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression end(QStringLiteral("\\bEND\\s*$"), QRegularExpression::CaseInsensitiveOption);
    const QString head = SqlEscapes::skipLeadingComments(statement).toString();
    if (!trigger.match(head).hasMatch())
        return false;
    // The test runs on the text gathered before the separator is added. In "CREATE TRIGGER t ...
    // BEGIN x; END;" the ";" after x has no END before it, so scanning goes on; the last ";" has
    // END at its tail and ends the statement.
    return !end.match(statement).hasMatch();
}

} // namespace

DbScript::DbScript(DbConnection *connection, DbTransaction *transaction)
    : m_connection(connection)
    , m_transaction(transaction)
{
}

QStringList DbScript::split(const QString &script, TDriverType type)
{
    // The whole trimmed line must be GO, with an optional count. The count is not applied: the
    // batch before it runs once.
    static const QRegularExpression goLine(QStringLiteral("^GO(\\s+\\d+)?$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression delimiter(QStringLiteral("^DELIMITER\\s+(\\S+)$"),
                                              QRegularExpression::CaseInsensitiveOption);

    QStringList out;
    // Every back-end starts with ";". SQL Server never uses it, because its separator test is
    // skipped and only GO lines split there.
    QString term = QStringLiteral(";");
    QString cur;
    bool hasCode = false; // the statement holds more than blanks and comments
    // Keeps the gathered text only when it holds code. Text made only of comments or blanks
    // between two separators produces no statement. The buffer and flag are reset either way.
    auto flush = [&] {
        const QString s = cur.trimmed();
        if (hasCode && !s.isEmpty())
            out << s;
        cur.clear();
        hasCode = false;
    };

    const qsizetype n = script.size();
    qsizetype i = script.startsWith(QChar(0xFEFF)) ? 1 : 0; // a byte order mark is no statement text
    State state = State::Normal;
    bool lineStart = true;
    while (i < n) {
        // Directives are tested only at a line start in plain code, so a GO or DELIMITER line
        // inside a string or block comment stays statement text.
        if (lineStart && state == State::Normal) {
            lineStart = false;
            qsizetype e = script.indexOf(u'\n', i);
            if (e < 0)
                e = n;
            const QString line = script.mid(i, e - i).trimmed();
            bool directive = false;
            if (type == dtMSSQL) {
                directive = goLine.match(line).hasMatch();
            } else if (type == dtFirebird) {
                const auto m = setTerm.match(line);
                if (m.hasMatch()) {
                    // "SET TERM ^ ;": the new terminator, then the current one.
                    QString rest = m.captured(1).trimmed();
                    // Example with term ";": "SET TERM ^ ;" leaves "^ ;", the chop gives "^ ", and
                    // trimming gives "^". Going back with term "^": "SET TERM ; ^" gives ";".
                    if (rest.endsWith(term))
                        rest.chop(term.size());
                    rest = rest.trimmed();
                    // An empty terminator, or one with blanks inside, makes the line ordinary
                    // text, not a directive.
                    if (!rest.isEmpty() && !rest.contains(QRegularExpression(QStringLiteral("\\s")))) {
                        term = rest;
                        directive = true;
                    }
                }
            } else if (type == dtMySQL) {
                const auto m = delimiter.match(line);
                if (m.hasMatch()) {
                    term = m.captured(1);
                    directive = true;
                }
            }
            // The statement before the directive is ended, and the directive line with its newline
            // is skipped. It never enters any statement.
            if (directive) {
                flush();
                i = e + 1;
                lineStart = true;
                continue;
            }
        }

        const QChar c = script[i];
        // At the last character, next is a null QChar, which matches no opening or doubled closing
        // pair.
        const QChar next = i + 1 < n ? script[i + 1] : QChar();
        switch (state) {
        // The separator test comes before the quote and comment tests, so a terminator that starts
        // with a quote or dash still splits. For SQLite it is skipped while the text so far is an
        // unfinished trigger.
        case State::Normal:
            if (c == u'\n') {
                lineStart = true;
            } else if (type != dtMSSQL && QStringView(script).mid(i, term.size()) == term
                       && !(type == dtSQLite && insideSqliteTrigger(cur))) {
                // The separator characters are skipped and never added to the statement.
                flush();
                i += term.size();
                continue;
            } else if (c == u'\'') {
                state = State::Single;
                hasCode = true;
            } else if (c == u'"') {
                state = State::Double;
                hasCode = true;
            } else if (c == u'`' && type == dtMySQL) {
                state = State::Back;
                hasCode = true;
            } else if (c == u'[' && type == dtMSSQL) {
                state = State::Bracket;
                hasCode = true;
            } else if ((c == u'-' && next == u'-') || (c == u'#' && type == dtMySQL)) {
                // Line comments do not set hasCode, but their text still goes into the statement.
                state = State::Line;
            } else if (c == u'/' && next == u'*') {
                state = State::Block;
                cur += c;
                cur += next;
                i += 2;
                continue;
            } else if (!c.isSpace()) {
                hasCode = true;
            }
            break;
        case State::Single:
        case State::Double:
        case State::Back:
        case State::Bracket: {
            const QChar close = state == State::Single ? u'\'' : state == State::Double ? u'"'
                              : state == State::Back   ? u'`' : u']';
            if (c == close) {
                // A doubled closing character is an escaped one: in 'it''s' the pair is copied and
                // the literal goes on.
                if (next == close) {
                    cur += c;
                    cur += next;
                    i += 2;
                    continue;
                }
                state = State::Normal;
            }
            break;
        }
        case State::Line:
            // The newline ends the comment and marks a line start, so the next line can be a
            // directive.
            if (c == u'\n') {
                state = State::Normal;
                lineStart = true;
            }
            break;
        case State::Block:
            if (c == u'*' && next == u'/') {
                cur += c;
                cur += next;
                i += 2;
                state = State::Normal;
                continue;
            }
            break;
        }
        // Every character not consumed above is kept, including quotes and comment text, so
        // statements reach the engine with their comments.
        cur += c;
        ++i;
    }
    // The last statement needs no separator after it.
    flush();
    return out;
}

void DbScript::execute()
{
    // The whole script is split before any statement runs.
    const QStringList statements = split(m_text, m_connection->driverType());
    // Without a transaction of its own, the script runs in the connection's default transaction.
    DbTransaction *tx = m_transaction ? m_transaction : m_connection->defaultTransaction();
    // All statements run inside one guard call. The first exception stops the loop, and neither
    // the remaining statements nor the commit run.
    m_connection->guard([&] {
        for (const QString &statement : statements) {
            // The backend takes what is not plain SQL for its engine (Firebird
            // "CREATE DATABASE" creates the file and attaches to it).
            DbBackend *backend = m_connection->ensureBackend();
            // The open check comes after this hook, so a script command such as CREATE DATABASE
            // can run while the connection is still closed.
            if (backend->executeScriptCommand(statement, m_connection->params()))
                continue;
            if (!backend->isOpen())
                throw DbException(m_connection->driverType(), QStringLiteral("The connection is not open"));
            // Each statement gets its own backend statement in the transaction's backend
            // transaction. That transaction is created on demand. The statement is prepared, run
            // with no bound values, and closed.
            auto stmt = backend->createStatement(tx->backendTransaction());
            stmt->prepare(statement);
            stmt->execute({});
            stmt->close();
        }
        // The commit goes straight to the backend transaction, and only when the transaction is
        // active.
        if (m_commitAtEnd && tx->active())
            tx->backendTransaction()->commit();
    });
}
