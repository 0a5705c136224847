/*
 * Loads, edits and writes settings held in a QDomDocument. Every constructor and Reset ends with
 * setEncoding, so the document starts with exactly one XML declaration. The Write methods find
 * their element through valueNode, which creates any missing section or value element under
 * RootNode. UpdateFile reformats the document and then saves it or deletes the file. Write
 * failures throw through raise; load problems are only recorded in fFailedToLoad and fLoadError.
 */
#include "XMLConfigFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <stdexcept>

namespace {

QString withoutBlanks(const QString &name)
{
    QString s = name;
    s.remove(u' ');
    return s;
}

QDomElement childNamed(QDomDocument &doc, QDomElement parent, const QString &name)
{
    // The first child with that name is reused, so any later duplicates are never read or written.
    QDomElement e = parent.firstChildElement(name);
    if (e.isNull())
        e = parent.appendChild(doc.createElement(name)).toElement();
    return e;
}

// The parser's message with its place, in one pass: a "%2" in the message
// (which may quote the document) stays text.
QString parseMessage(const QString &message, int line, int column)
{
    return QStringLiteral("%1 (line %2, column %3)").arg(message, QString::number(line), QString::number(column));
}

[[noreturn]] void raise(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

} // namespace

TXMLConfigFile::TXMLConfigFile(const QString &AFileName, const QString &Header, const QString &Encoding)
    : fFileName(AFileName), fEncoding(Encoding)
{
    QFile f(AFileName);
    bool loaded = false;
    // A missing file is not a failure: fFailedToLoad stays false and the header is used. A file
    // that exists but cannot be opened keeps the reader's errorString.
    if (f.exists()) {
        if (f.open(QIODevice::ReadOnly)) {
            QString message;
            int line = 0, column = 0;
            loaded = fDocument.setContent(f.readAll(), &message, &line, &column);
            if (!loaded)
                fLoadError = parseMessage(message, line, column);
        } else {
            fLoadError = f.errorString();
        }
        fFailedToLoad = !loaded;
    }
    if (!loaded)
        Reset(Header);
    else
        setEncoding();
}

void TXMLConfigFile::Reset(const QString &Header)
{
    fDocument = QDomDocument();
    // The parse result is not checked. A Header that does not parse leaves only the declaration,
    // and valueNode then throws.
    fDocument.setContent(Header);
    setEncoding();
}

TXMLConfigFile::TXMLConfigFile(const QString &AXMLData) : fEncoding(QStringLiteral("utf-8"))
{
    // No parser message is kept by this constructor, so LoadError stays empty even when
    // FailedToLoad is set.
    if (!fDocument.setContent(AXMLData)) {
        fFailedToLoad = true;
        fDocument = QDomDocument();
    }
    setEncoding();
}

TXMLConfigFile::~TXMLConfigFile() = default;

QDomElement TXMLConfigFile::RootNode() const
{
    // For "<config><Settings/></config>" this is the Settings element, not config.
    return fDocument.documentElement().firstChildElement();
}

QString TXMLConfigFile::XMLText() const
{
    return fDocument.toString(-1);
}

void TXMLConfigFile::WriteString(const QString &Section, const QString &Name, const QString &Value)
{
    QDomElement value = valueNode(Section, Name);
    // All children are removed first, so a value that held nested XML from WriteXML becomes plain
    // text.
    while (!value.firstChild().isNull())
        value.removeChild(value.firstChild());
    value.appendChild(fDocument.createTextNode(Value));
}

void TXMLConfigFile::WriteBool(const QString &Section, const QString &Name, bool Value)
{
    WriteString(Section, Name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TXMLConfigFile::WriteXML(const QString &Section, const QString &Name, const QString &Value)
{
    QDomDocument parsed;
    QString message;
    int line = 0, column = 0;
    // The text is parsed before valueNode runs, so malformed XML throws without creating the
    // section or value element.
    if (!parsed.setContent(Value, &message, &line, &column))
        raise(parseMessage(message, line, column));
    QDomElement value = valueNode(Section, Name);
    while (!value.firstChild().isNull())
        value.removeChild(value.firstChild());
    // Only the parsed document element is imported, with all its children; anything outside it in
    // Value is dropped.
    value.appendChild(fDocument.importNode(parsed.documentElement(), true));
}

void TXMLConfigFile::UpdateFile(bool DeleteIfEmpty)
{
    if (fFileName.isEmpty())
        return;
    // Reformat: the indented text is loaded back, so the document holds
    // exactly what is written.
    QDomDocument formatted;
    formatted.setContent(fDocument.toString(2));
    fDocument = formatted;
    // The reloaded document gets the declaration with fEncoding again before it is saved.
    setEncoding();

    // Any child of the document element counts, so "<config><Settings/></config>" is still written
    // and only "<config/>" deletes the file. A file that is already absent is not an error.
    if (DeleteIfEmpty && !fDocument.documentElement().hasChildNodes()) {
        if (QFile::exists(fFileName) && !QFile::remove(fFileName))
            raise(QStringLiteral("Cannot delete %1").arg(fFileName));
        return;
    }
    QSaveFile f(fFileName);
    if (!f.open(QIODevice::WriteOnly))
        raise(f.errorString());
    {
        QTextStream out(&f);
        fDocument.save(out, 2); // in the encoding the declaration names
    }
    if (!f.commit())
        raise(f.errorString());
}

QDomElement TXMLConfigFile::valueNode(const QString &Section, const QString &Name)
{
    QDomElement root = RootNode();
    if (root.isNull())
        raise(QStringLiteral("The XML settings document has no root node"));
    QDomElement section = childNamed(fDocument, root, withoutBlanks(Section));
    return childNamed(fDocument, section, withoutBlanks(Name));
}

void TXMLConfigFile::setEncoding()
{
    const QString data = QStringLiteral("version=\"1.0\" encoding=\"%1\"").arg(fEncoding);
    QDomNode first = fDocument.firstChild();
    // An existing declaration only has its data replaced, so repeated calls never add a second
    // one.
    if (first.isProcessingInstruction() && first.nodeName() == u"xml") {
        first.setNodeValue(data);
        return;
    }
    const QDomNode declaration = fDocument.createProcessingInstruction(QStringLiteral("xml"), data);
    if (first.isNull())
        fDocument.appendChild(declaration);
    else
        fDocument.insertBefore(declaration, first);
}
