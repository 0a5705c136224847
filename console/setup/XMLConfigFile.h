#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

// Settings kept in an XML file the way an INI file keeps them: below the
// document element, the root node (its first child element) holds one
// element per section, and each section one element per value whose text is
// the value. Blanks are removed from section and value names, so
// "Phrase File" and "PhraseFile" name the same section.
//
// Failures of the caller's making (WriteXML with text that is not
// well-formed, a file that cannot be written, a document without root node)
// throw std::runtime_error; a file that does not parse is not one of them:
// FailedToLoad() tells it and the object starts from the header.
class TXMLConfigFile
{
public:
    // Loads AFileName when it exists; when it does not, or does not parse,
    // the document starts as the text Header. The document gets an XML
    // declaration with Encoding.
    TXMLConfigFile(const QString &AFileName, const QString &Header, const QString &Encoding);
    // A document given as text, encoding "utf-8", without file name. Text
    // that does not parse leaves an empty document and sets FailedToLoad.
    explicit TXMLConfigFile(const QString &AXMLData);
    ~TXMLConfigFile();

    TXMLConfigFile(const TXMLConfigFile &) = delete;
    TXMLConfigFile &operator=(const TXMLConfigFile &) = delete;

    QString FileName() const { return fFileName; }
    bool FailedToLoad() const { return fFailedToLoad; }
    // Why the file or text did not load (the reader's or the parser's
    // message); empty when it loaded or there was none.
    QString LoadError() const { return fLoadError; }
    // Starts over from the text Header (file name and encoding stay), e.g.
    // to replace a file that holds something else.
    void Reset(const QString &Header);
    QDomElement RootNode() const;
    QDomElement DocumentElement() const { return fDocument.documentElement(); }
    QString XMLText() const;

    void WriteString(const QString &Section, const QString &Name, const QString &Value);
    void WriteBool(const QString &Section, const QString &Name, bool Value);
    // Replaces the content of the value by the element of the XML text Value.
    void WriteXML(const QString &Section, const QString &Name, const QString &Value);

    // Writes the document, indented, to the file (atomically). With
    // DeleteIfEmpty a document whose document element has no children
    // deletes the file instead. Does nothing without a file name.
    void UpdateFile(bool DeleteIfEmpty);

private:
    QDomElement valueNode(const QString &Section, const QString &Name);
    void setEncoding();

    QDomDocument fDocument;
    QString fFileName;
    bool fFailedToLoad = false;
    QString fLoadError;
    QString fEncoding;
};
