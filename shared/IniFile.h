#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A Windows-style INI file: section and key names compare without regard to
// case, values are kept verbatim (no escaping, no quoting).
//
// Like the Windows profile functions, the file keeps every line that is not
// changed: comments, blank lines, unknown lines and repeated sections stay
// where they are. A value that is written replaces the value where its key
// stands; a new key goes to the end of its section (the first one of that
// name); a new section goes to the end of the file. Reading looks through
// every section of the name in file order, and the first occurrence of a key
// wins. Writing replaces the file atomically, so a reader never sees a
// half-written file; lines end in CR LF.
class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(const QString &fileName); // loads the file when it exists

    // Replaces the contents with those of the file; false when it cannot be read
    // (the contents are then empty).
    bool load(const QString &fileName);
    // Text in UTF-8; text that is not valid UTF-8 was written by the Windows
    // edition in its ANSI code page and is read as Windows-1252.
    void parse(const QByteArray &text);
    QByteArray toUtf8() const;
    // The text parsed last was not UTF-8 and was read as Windows-1252.
    bool readAsCp1252() const { return m_cp1252; }

    // The modes a saved file gets: the per-user copy for its owner alone;
    // the shared copy writable for the group of the shared settings folder
    // (administrators) and readable by everyone (the connect service).
    enum class Access { Default, OwnerOnly, GroupShared };

    // Writes the contents to the file given or to the one loaded (in UTF-8).
    // OwnerOnly gives mode 0600, GroupShared 0664. A file that existed but
    // could not be read is never written over: its keys would be lost.
    // Returns false and fills errorString() on failure.
    bool save(const QString &fileName = QString(), Access access = Access::Default);
    QString errorString() const { return m_error; }
    QString fileName() const { return m_fileName; }
    bool existed() const { return m_existed; }
    // The file existed but could not be read (see errorString() after load()).
    bool unreadable() const { return m_unreadable; }

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // Integers as the Windows profile reader takes them: leading blanks, an
    // optional sign, decimal digits (or 0x and hex digits); anything else gives def.
    int readInteger(const QString &section, const QString &key, int def) const;
    // "1"/"0" and any integer (non-zero is true); other text gives def.
    bool readBool(const QString &section, const QString &key, bool def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);

private:
    // One line of the file. A header's name is the section name, a key
    // line's name and value are its key and value; text is the line as it
    // is written back.
    struct Line {
        enum Kind { Other, Header, Key };
        Kind kind = Other;
        QString text;
        QString name;
        QString value;
    };

    // Index of the line that holds key in section, -1 when there is none.
    qsizetype findKey(const QString &section, const QString &key) const;
    // Index of the first header of section, -1 when there is none.
    qsizetype findHeader(const QString &section) const;
    // Calls f(index) for every key line of section, in file order.
    template<typename F>
    void forEachKey(const QString &section, F f) const;

    QList<Line> m_lines;
    QString m_fileName;
    QString m_error;
    QString m_readError; // why the file loaded last could not be read
    bool m_existed = false;
    bool m_unreadable = false;
    bool m_cp1252 = false;
};
