#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A Windows-style INI file: section and key names compare without regard to
// case, values are kept verbatim (no escaping, no quoting), the order of
// sections and keys is preserved, and the spelling of a name is kept as it was
// first written. Writing replaces the file atomically, so a reader never sees
// a half-written file.
class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(const QString &fileName); // loads the file when it exists

    // Replaces the contents with those of the file; false when it cannot be read
    // (the contents are then empty).
    bool load(const QString &fileName);
    void parse(const QByteArray &utf8Text);
    QByteArray toUtf8() const;

    // Writes the contents to the file given or to the one loaded. With
    // ownerOnly the file gets mode 0600. Returns false and fills errorString()
    // on failure.
    bool save(const QString &fileName = QString(), bool ownerOnly = false);
    QString errorString() const { return m_error; }
    QString fileName() const { return m_fileName; }
    bool existed() const { return m_existed; }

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
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    const Entry *findEntry(const QString &section, const QString &key) const;

    QList<Section> m_sections;
    QString m_fileName;
    QString m_error;
    bool m_existed = false;
};
