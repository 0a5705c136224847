/*
 * Classifies one schema-changing statement by matching it, after any leading comments, against a
 * fixed series of anchored, case-insensitive patterns. The first pattern that matches sets the
 * kind, plus the object name, its table and whether each was quoted, or a column list for a unique
 * key. These fields are what SchemaCatalog::holds reads. A statement that matches nothing keeps
 * its constructed kind.
 */
#include "SchemaStatement.h"

#include "SqlEscapes.h"

#include <QRegularExpression>

namespace {

// A name as the scripts write it: bare, "quoted", `quoted` or [bracketed],
// optionally behind a schema ([dbo].[users]); the last part counts.
const QString NamePattern = QStringLiteral(R"((?:(?:\[[^\]]+\]|"[^"]+"|`[^`]+`|\w+)\.)?(\[[^\]]+\]|"[^"]+"|`[^`]+`|\w+))");

// Holds a name without its delimiters, and records whether it had any.
struct Name {
    QString text;
    bool quoted = false;
};

Name unquote(const QString &raw)
{
    // For example, [users] gives users quoted and Users gives Users unquoted; a one-character name
    // is kept as is.
    if (raw.size() >= 2) {
        const QChar first = raw.front();
        if (first == u'"' || first == u'`' || first == u'[')
            return {raw.mid(1, raw.size() - 2), true};
    }
    return {raw, false};
}

// The pattern is anchored only at the start, so text after the matched head is not checked; dots
// match line breaks, so a head spread over lines still matches.
QRegularExpression pattern(const QString &head)
{
    return QRegularExpression(QStringLiteral("^\\s*") + head,
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

// Words after ADD that start a table constraint or index, not a column.
bool isConstraintWord(const QString &word)
{
    static const QStringList words = {QStringLiteral("CONSTRAINT"), QStringLiteral("UNIQUE"),
                                      QStringLiteral("PRIMARY"),    QStringLiteral("FOREIGN"),
                                      QStringLiteral("INDEX"),      QStringLiteral("KEY"),
                                      QStringLiteral("CHECK"),      QStringLiteral("FULLTEXT"),
                                      QStringLiteral("SPATIAL")};
    // The word is upper-cased first, so add unique and ADD UNIQUE are treated alike.
    return words.contains(word.toUpper());
}

} // namespace

SchemaStatement SchemaStatement::parse(const QString &statement)
{
    SchemaStatement s;
    // Leading comments are skipped so that the ^ anchor lands on the first keyword.
    const QString sql = SqlEscapes::skipLeadingComments(statement).toString();
    const QString n = NamePattern;

    // The schema part of NamePattern does not capture, so each name adds exactly one capture; here
    // capture 1 is the table.
    static const QRegularExpression createTable = pattern(QStringLiteral("CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?") + n);
    // This allows optional UNIQUE, CLUSTERED or NONCLUSTERED, and ASC or DESC words; capture 1 is
    // the index and capture 2 its table.
    static const QRegularExpression createIndex =
        pattern(QStringLiteral("CREATE\\s+(?:UNIQUE\\s+)?(?:(?:NON)?CLUSTERED\\s+)?(?:ASC\\w*\\s+|DESC\\w*\\s+)?INDEX\\s+") + n
                + QStringLiteral("\\s+ON\\s+") + n);
    static const QRegularExpression createGenerator = pattern(QStringLiteral("CREATE\\s+(?:GENERATOR|SEQUENCE)\\s+") + n);
    static const QRegularExpression setGenerator = pattern(QStringLiteral("SET\\s+GENERATOR\\s+") + n);
    static const QRegularExpression createTrigger = pattern(QStringLiteral("CREATE\\s+TRIGGER\\s+") + n);
    static const QRegularExpression createProcedure = pattern(QStringLiteral("CREATE\\s+PROC(?:EDURE)?\\s+") + n);
    static const QRegularExpression createRole = pattern(QStringLiteral("CREATE\\s+ROLE\\s+") + n);
    static const QRegularExpression alterAdd =
        pattern(QStringLiteral("ALTER\\s+TABLE\\s+") + n + QStringLiteral("\\s+ADD\\s+(?:COLUMN\\s+)?") + n);
    static const QRegularExpression addConstraint =
        pattern(QStringLiteral("ALTER\\s+TABLE\\s+") + n + QStringLiteral("\\s+ADD\\s+CONSTRAINT\\s+") + n);
    // Capture 2 is the raw text between the parentheses, up to the first closing one.
    static const QRegularExpression addUnique = pattern(
        QStringLiteral("ALTER\\s+TABLE\\s+") + n + QStringLiteral("\\s+ADD\\s+UNIQUE\\s+(?:(?:KEY|INDEX)\\s+)?\\(([^)]*)\\)"));

    const auto setName = [&s](const QString &raw) {
        const Name name = unquote(raw);
        s.m_name = name.text;
        s.m_nameQuoted = name.quoted;
    };
    const auto setTable = [&s](const QString &raw) {
        const Name name = unquote(raw);
        s.m_table = name.text;
        s.m_tableQuoted = name.quoted;
    };

    // Only the first match counts; a table gets the same name both as its object name and as its
    // table.
    if (const auto m = createTable.match(sql); m.hasMatch()) {
        s.m_kind = Kind::Table;
        setName(m.captured(1));
        setTable(m.captured(1));
    } else if (const auto m = createIndex.match(sql); m.hasMatch()) {
        s.m_kind = Kind::Index;
        setName(m.captured(1));
        setTable(m.captured(2));
    } else if (const auto m = createGenerator.match(sql); m.hasMatch()) {
        s.m_kind = Kind::Generator;
        setName(m.captured(1));
    } else if (const auto m = setGenerator.match(sql); m.hasMatch()) {
        s.m_kind = Kind::GeneratorReset;
        setName(m.captured(1));
    } else if (const auto m = createTrigger.match(sql); m.hasMatch()) {
        s.m_kind = Kind::Trigger;
        setName(m.captured(1));
    } else if (const auto m = createProcedure.match(sql); m.hasMatch()) {
        s.m_kind = Kind::Procedure;
        setName(m.captured(1));
    } else if (const auto m = createRole.match(sql); m.hasMatch()) {
        s.m_kind = Kind::Role;
        setName(m.captured(1));
    } else if (const auto m = addConstraint.match(sql); m.hasMatch()) {
        s.m_kind = Kind::Constraint;
        setTable(m.captured(1));
        setName(m.captured(2));
    } else if (const auto m = addUnique.match(sql); m.hasMatch()) {
        s.m_kind = Kind::UniqueKey;
        setTable(m.captured(1));
        // For example, (`a`, b) gives the columns a and b; empty pieces such as those from (a,,b)
        // are dropped.
        for (const QString &c : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
            s.m_columns << unquote(c.trimmed()).text;
    } else if (const auto m = alterAdd.match(sql); m.hasMatch()) {
        const Name column = unquote(m.captured(2));
        // ADD PRIMARY KEY, ADD INDEX and the like stay unclassified, but a quoted word counts as a
        // column: ADD "Index" adds a column named Index.
        if (column.quoted || !isConstraintWord(column.text)) {
            s.m_kind = Kind::Column;
            setTable(m.captured(1));
            setName(m.captured(2));
        }
    }
    // A statement that matches no pattern keeps the kind it was constructed with.
    return s;
}
