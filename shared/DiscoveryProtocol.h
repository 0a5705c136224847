#pragma once

#include "ServerSection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

// The discovery question and answer that Wordlark clients use to find the
// shared databases: a datagram containing "where_are_you" sent to UDP port
// 1047, answered with "i_am_sql_on: " and the connection fields in UTF-8.
// Everything here is pure: no sockets, no files, no exceptions.
namespace Discovery {

constexpr quint16 DefaultPort = 1047;     // where the listeners wait
constexpr quint16 DefaultReplyPort = 1036; // where clients wait unless they name a port
constexpr qsizetype MaxDatagramSize = 8192; // longer datagrams are cut to this
inline constexpr char Marker[] = "where_are_you";
inline constexpr char ReplyPrefix[] = "i_am_sql_on: ";

// True when the datagram contains the marker (case-sensitive, anywhere).
bool isRequest(QByteArrayView datagram);

// The port the answer goes to: the text after the first ":" of the whole
// datagram, trimmed of characters of code 32 and below, as a decimal number
// with an optional sign; 1036 when there is no ":" or the text is no number.
// Returns 0 ("do not answer") for a number outside 1..65535.
quint16 replyPort(QByteArrayView datagram);

// What one datagram gets: nothing (not a request, a reply port outside
// 1..65535, or the builder has no answer) or the answer and its port. The
// builder is called only for a request that is to be answered. Never throws.
struct Answer
{
    quint16 port;
    QByteArray text;
};
std::optional<Answer> answer(QByteArrayView datagram,
                             const std::function<std::optional<QByteArray>()> &builder);

// "i_am_sql_on: " A D "|" P "|" R "|" S in UTF-8. Locations are sent as they
// are, without quoting or escaping.
QByteArray replyText(bool osAuth, int driver, const QString &phrases,
                     const QString &registry, const QString &stats);

// The connect service's answer from the [Server] section of config.ini;
// nothing when both the phrases and the registry location are empty.
std::optional<QByteArray> serviceReply(const ServerSection &server);

// The back-end number of Microsoft SQL Server, whose data files clients
// name by the ".mdf" rule below.
constexpr int SqlServerDriver = 1;

// A SQL Server database file as clients name it (phrases: base name
// "zubphrases", statistics: "zubstats"): after a last "/" or "\" the file
// name gets the extension ".mdf" (and the base name when it was empty); a
// location whose last separator is ":" or that has none stays as it is.
QString sqlServerDataFile(const QString &location, const QString &baseName);

// The console's client-facing location of a database: on SQL Server the
// ".mdf" rule above; on every other back-end the location as stored, the
// name the connect service sends for the same settings.
QString clientFacingLocation(const QString &location, const QString &baseName, int driver);

// The server part of a stored location: the text before the first ":",
// after dropping anything up to and including a first "|". Empty when that
// ":" is missing or at position 1 or 2 (a drive letter).
QString serverPart(const QString &storedLocation);

// Puts "computerName:" in front of result when the stored location has no
// server part.
QString withServerPrefix(const QString &storedLocation, const QString &result,
                         const QString &computerName);

// The three locations the console sends, in the order phrases, registry,
// statistics. The statistics location is empty when none is set.
QString consolePhrasesLocation(const ServerSection &s, const QString &computerName);
QString consoleRegistryLocation(const ServerSection &s, const QString &computerName);
QString consoleStatsLocation(const ServerSection &s, const QString &computerName);

// The console's answer from its in-memory settings (sent even when the
// locations are empty).
QByteArray consoleReply(const ServerSection &s, const QString &computerName);

// This computer's name as clients know it: the host name without domain,
// at most 16 characters.
QString computerName();

} // namespace Discovery
