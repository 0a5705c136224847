#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// The version resource (RT_VERSION, VS_VERSIONINFO) of a Windows program
// file in the PE format (32 or 64 bit), read by parsing the file itself:
// headers, section table, resource directory, version block. Used for the
// client installers that the console distributes.
//
// Any malformed or truncated input gives an object without version
// information; every read is bounds-checked against the file and the block.
class PeVersionInfo
{
public:
    struct Translation {
        quint16 language = 0;
        quint16 codePage = 0;
    };

    PeVersionInfo() = default;

    static PeVersionInfo fromFile(const QString &fileName);
    static PeVersionInfo fromData(const QByteArray &data);
    static PeVersionInfo fromDevice(QIODevice *device);

    // A VS_VERSIONINFO block was found.
    bool isValid() const { return !m_block.isEmpty(); }

    // The fixed file information (VS_FIXEDFILEINFO) was present.
    bool hasFixedInfo() const { return m_hasFixed; }
    quint32 fileVersionMS() const { return m_fileVersionMS; }
    quint32 fileVersionLS() const { return m_fileVersionLS; }
    // "major.minor.release": the high and low words of the most significant
    // version word and the high word of the least significant one; "0.0.0"
    // without fixed file information.
    QString fileVersionText() const;

    // The pairs of "\VarFileInfo\Translation", in file order.
    QList<Translation> translations() const;

    // The value of "\StringFileInfo\<table>\<name>" (names compared without
    // regard to case) as stored; a null text when any step fails.
    QString stringValue(const QString &table, const QString &name) const;

    // The table key of the first translation pair ("%.4x%.4x"), empty when
    // there is none.
    QString firstTranslationKey() const;

private:
    QByteArray m_block;     // the VS_VERSIONINFO block
    bool m_hasFixed = false;
    quint32 m_fileVersionMS = 0;
    quint32 m_fileVersionLS = 0;
};
