#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Helpers for building statements and connection parameters: database
// locations, SQL text literals, numbers and dates as the statements expect
// them, back-end names. No state.
//
// A database location is a server part, a colon and a database part; the
// first colon separates them only when it stands at position 3 or later
// (1-based), so a drive letter ("C:\x.fdb") makes no server part.

// Splits location: returns the server part and leaves only the database part
// in location; without a server part returns empty and leaves it unchanged.
QString splitLocation(QString &location);

// The location without its server part.
QString databasePart(const QString &location);

// The server part of text after anything up to and including a first "|";
// defaultServer when there is none.
QString serverPartWithDefault(const QString &text, const QString &defaultServer);

// The last path component without its extension (SQL Server database names:
// "D:\dbs\zubphrases.mdf" gives "zubphrases"); the path itself when that is
// empty.
QString databaseName(const QString &path);

// Text for a SQL literal: the first maxLength characters, then every "'"
// doubled. The cut never leaves half a character behind.
QString sqlText(const QString &text, int maxLength);

// value when flag is set, else 0 (called with -1 to store Booleans as -1/0).
int truthValue(bool flag, int value = -1);

// Parses with the user's decimal separator, then with "."; 0 when both fail.
double parseNumber(const QString &text);

// Fixed-point with decimals (0..255) digits after "." whatever the user's
// settings: formatNumber(1.5, 2) is "1.50".
QString formatNumber(double value, int decimals);

// "YYYY-MM-DD".
QString sqlDate(const QDateTime &dateTime);
QString sqlDate(const QDate &date);

// Protocol for a host: 0 local (empty or "localhost" in any case),
// 1 TCP/IP (a "." at position 2 or later), 2 named pipes otherwise.
int hostProtocol(const QString &host);

// Display name of a back-end number: 0 "Firebird", 1 "MS SQL", 2 "SQLite";
// empty for any other number.
QString backEndDisplayName(int backEnd);

// Quoting of names and texts that reach login, rights and creation
// statements. Each gives the complete token, so a quote character inside the
// value cannot end it early.

// 'text' with every "'" doubled (SQL Server, Firebird, SQLite literals).
QString sqlQuotedString(const QString &text);
// "name" with every '"' doubled (SQL Server and Firebird delimited identifiers).
QString sqlQuotedIdentifier(const QString &name);
// [name] with every "]" doubled (SQL Server bracketed identifiers).
QString msSqlBracketedName(const QString &name);
// 'text' for MySQL/MariaDB: "'" doubled. Our sessions run with
// NO_BACKSLASH_ESCAPES, so a backslash is a plain character.
QString mySqlQuotedString(const QString &text);
// `name` with every "`" doubled (MySQL/MariaDB identifiers).
QString mySqlQuotedName(const QString &name);
// A Firebird user or role name as the engine stores it: upper-cased like an
// unquoted login name, then delimited with '"' doubled.
QString firebirdQuotedUser(const QString &name);
// Longest Firebird user name in bytes (UTF-8): longer names are refused
// before they reach the server.
constexpr int FirebirdMaxUserNameBytes = 31;
// The Firebird role that every client login of the databases holds.
inline const QString ZubUserRole = QStringLiteral("ZUBUSER");
// Firebird's administrator role of a database, which the console's
// administrator login holds and opens the databases with.
inline const QString FirebirdAdminRole = QStringLiteral("RDB$ADMIN");
// Whether a user name fits Firebird's limit (after upper-casing).
bool firebirdUserNameFits(const QString &name);
