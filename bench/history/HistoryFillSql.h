#pragma once

// The history the benchmarks fill into a phrases database: P phrases with K
// entries each, entry j j days old in the engine's own time base, hids
// 1..P*K, every entry with its text. A script for the engine's own client
// (Firebird isql, sqlite3, mariadb).

#include "DbTypes.h"

#include <QString>

namespace HistoryFillSql {

// The phrases and their entries.
inline QString entries(TDriverType type, int phrases, int per)
{
    const int total = phrases * per;
    switch (type) {
    case dtFirebird:
        return QStringLiteral(
                   "SET TERM ^;\n"
                   "EXECUTE BLOCK AS DECLARE p INTEGER = 0; DECLARE j INTEGER; BEGIN\n"
                   "  WHILE (p < %1) DO BEGIN\n"
                   "    INSERT INTO data (id) VALUES ('phrase-' || :p);\n"
                   "    j = 0;\n"
                   "    WHILE (j < %2) DO BEGIN\n"
                   "      INSERT INTO datahistory (hid, id, moddate) VALUES (:p * %2 + :j + 1, 'phrase-' || :p,\n"
                   "        DATEADD(-:j DAY TO CURRENT_TIMESTAMP));\n"
                   "      j = j + 1;\n"
                   "    END\n"
                   "    p = p + 1;\n"
                   "  END\n"
                   "END^\n"
                   "SET TERM ;^\n")
            .arg(phrases)
            .arg(per);
    case dtSQLite:
        return QStringLiteral(
                   "BEGIN;\n"
                   "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < %1)\n"
                   "  INSERT INTO data (id) SELECT 'phrase-' || x FROM c;\n"
                   "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < %2)\n"
                   "  INSERT INTO datahistory (hid, id, moddate)\n"
                   "  SELECT x + 1, 'phrase-' || (x / %3), DATETIME('now', '-' || (x % %3) || ' days') FROM c;\n"
                   "COMMIT;\n")
            .arg(phrases - 1)
            .arg(total - 1)
            .arg(per);
    default:
        return QStringLiteral(
                   "INSERT INTO data (id) SELECT CONCAT('phrase-', seq) FROM seq_0_to_%1;\n"
                   "INSERT INTO datahistory (hid, id, moddate)\n"
                   "  SELECT seq + 1, CONCAT('phrase-', seq DIV %3), UTC_TIMESTAMP() - INTERVAL (seq MOD %3) DAY\n"
                   "  FROM seq_0_to_%2;\n")
            .arg(phrases - 1)
            .arg(total - 1)
            .arg(per);
    }
}

// The same with every entry's text.
inline QString withTexts(TDriverType type, int phrases, int per)
{
    return entries(type, phrases, per)
           + QStringLiteral("INSERT INTO phraseshistory (hid, plain) SELECT hid, 'text' FROM datahistory;\n");
}

} // namespace HistoryFillSql
