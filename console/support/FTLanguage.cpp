/*
 * Loads a UTF-8 "id=text" file into one id-to-text table and parses text 0 as the language list.
 * That list yields parallel name, base and language-number lists indexed by language. Text n of
 * the current language is looked up at id n + base. The raw text then passes through hint
 * splitting, post-processing and accelerator stripping, depending on the caller. setSource must
 * run before lookups; until a list with at least one language is parsed, m_current stays -1 and
 * callers get empty texts or their old captions.
 */
#include "FTLanguage.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStringDecoder>
#include <QtGlobal>

const QString TFTLanguage::ErrSourceNotFound = QStringLiteral("Source Dll not Found!");
const QString TFTLanguage::ErrReadingSource = QStringLiteral("Error reading from language DLL.");
const QString TFTLanguage::ErrNoLanguageData = QStringLiteral("Language data not found!");
const QString TFTLanguage::ErrReadingLanguages = QStringLiteral("Error reading languages.");
const QString TFTLanguage::AppName = QStringLiteral("Wordlark Vantry");

namespace {

const QString HintMarker = QStringLiteral("{HINT}");

// A text is read into a buffer of 1025 characters, the last one being the
// terminator: longer texts are cut to 1024 characters.
constexpr int MaxTextLength = 1024;

// The language number used when there is no current language (English).
constexpr int DefaultLanguageId = 9;

} // namespace

TFTLanguage::TFTLanguage(const QString &fileName, ErrorSink sink)
    : m_sink(std::move(sink))
{
    setSource(fileName);
}

TFTLanguage &TFTLanguage::instance()
{
    static TFTLanguage translator;
    return translator;
}

void TFTLanguage::setErrorSink(ErrorSink sink)
{
    m_sink = std::move(sink);
}

void TFTLanguage::report(const QString &message) const
{
    if (m_sink)
        m_sink(message);
    else
        qWarning("%s", qPrintable(message));
}

void TFTLanguage::clearTable()
{
    m_loaded = false;
    m_strings.clear();
    m_names.clear();
    m_ids.clear();
    m_bases.clear();
    m_current = -1;
}

void TFTLanguage::setSource(const QString &fileName)
{
    // Clearing first means a failed load leaves no texts or languages from the previous source.
    clearTable();
    m_source = fileName;

    if (fileName.isEmpty()) {
        // The program's own texts: built into the program, they hold no
        // language list, so nothing is translated.
        m_loaded = true;
        return;
    }

    if (!QFileInfo(fileName).isFile()) {
        report(ErrSourceNotFound);
        return;
    }
    if (!loadFile(fileName)) {
        report(ErrReadingSource);
        // loadFile keeps the good lines of a file with faults, so these partial texts are dropped.
        m_strings.clear();
        return;
    }
    m_loaded = true;

    const auto list = m_strings.constFind(0);
    if (list == m_strings.constEnd()) {
        // A data file without a language list cannot translate anything.
        report(ErrReadingSource);
        return;
    }
    parseLanguageList(*list);
    // A non-empty list string can still parse to no languages, for example "English" without
    // separators; the next check returns m_current to -1.
    m_current = list->isEmpty() ? -1 : 0;
    if (m_current >= LanguageCount())
        m_current = -1;
}

bool TFTLanguage::loadFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;

    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return false;
    // A leading byte-order mark would otherwise break the first line's id.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    // One text per line: "<id>=<text>", the text verbatim up to the end of
    // the line. Blank lines and lines starting with "#" are comments. A
    // malformed line makes the file unreadable, so faults show at once.
    bool ok = true;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        bool idOk = false;
        // eq > 0 requires digits before "="; a line without "=" gives -1 and marks the file
        // unreadable, but the remaining lines are still read.
        const int id = eq > 0 ? line.left(eq).trimmed().toInt(&idOk) : -1;
        if (!idOk || id < 0) {
            ok = false;
            continue;
        }
        // The text keeps its leading spaces; a repeated id replaces the earlier text.
        m_strings.insert(id, line.mid(eq + 1).left(MaxTextLength));
    }
    return ok;
}

void TFTLanguage::parseLanguageList(const QString &list)
{
    // Entries "name|base:number;" until the rest lacks one of the three
    // separators.
    QString rest = list;
    // Only the presence of each separator is tested, not their order.
    // "English|1000:9;Deutsch|2000:7;" gives names English and Deutsch, bases 1000 and 2000, and
    // numbers 9 and 7.
    while (rest.contains(QLatin1Char('|')) && rest.contains(QLatin1Char(';'))
           && rest.contains(QLatin1Char(':'))) {
        qsizetype p = rest.indexOf(QLatin1Char('|'));
        const QString name = rest.left(p);
        rest = rest.mid(p + 1);

        p = rest.indexOf(QLatin1Char(':'));
        const QString baseText = rest.left(p).trimmed();
        rest = rest.mid(p + 1);

        p = rest.indexOf(QLatin1Char(';'));
        const QString idText = rest.left(p).trimmed();
        rest = rest.mid(p + 1);

        bool ok = false;
        int base = baseText.toInt(&ok);
        // A bad base is reported and set to 0; a bad language number silently becomes 9.
        if (!ok) {
            report(ErrReadingLanguages);
            base = 0;
        }
        int id = idText.toInt(&ok);
        if (!ok)
            id = DefaultLanguageId;

        m_names << name;
        m_bases << base;
        m_ids << id;
    }
}

void TFTLanguage::setCurrentLanguage(int index)
{
    if (index >= 0 && index < LanguageCount())
        m_current = index;
}

QString TFTLanguage::CurLanguageName() const
{
    return LanguageById(m_current);
}

int TFTLanguage::CurLanguageID() const
{
    if (m_current < 0 || m_current >= LanguageCount())
        return DefaultLanguageId;
    return m_ids.at(m_current);
}

QString TFTLanguage::CurLanguageIDStr() const
{
    // Two zero-padded upper-case hex digits: 9 gives "09", 12 gives "0C".
    return QStringLiteral("%1").arg(CurLanguageID(), 2, 16, QLatin1Char('0')).toUpper();
}

QString TFTLanguage::LanguageById(int index) const
{
    if (index < 0 || index >= LanguageCount())
        return QString();
    return m_names.at(index);
}

int TFTLanguage::IndexOfLangID(int languageNumber) const
{
    // -1 when no language has that number.
    return int(m_ids.indexOf(languageNumber));
}

int TFTLanguage::LanguageBase(int index) const
{
    if (index < 0 || index >= LanguageCount())
        return 0;
    return m_bases.at(index);
}

bool TFTLanguage::ReadRawOf(int languageIndex, int n, QString *text) const
{
    if (!m_loaded || n < 0 || languageIndex < 0 || languageIndex >= LanguageCount())
        return false;
    // Text 5 of a language with base 2000 is the string with id 2005; text may be null to test
    // only for its presence.
    const auto it = m_strings.constFind(n + m_bases.at(languageIndex));
    if (it == m_strings.constEnd())
        return false;
    if (text)
        *text = *it;
    return true;
}

bool TFTLanguage::ReadRaw(int n, QString *text) const
{
    return ReadRawOf(m_current, n, text);
}

QString TFTLanguage::TranslateStr(int n) const
{
    QString raw;
    if (!ReadRaw(n, &raw))
        return QString();
    return PostProcess(raw);
}

QString TFTLanguage::GetCaption(int n, const QString &oldCaption) const
{
    // Without a language the captions stay as they are; a negative number
    // never names a text.
    if (n < 0)
        return QString();
    if (m_current < 0)
        return oldCaption;
    QString raw;
    // A missing text leaves raw empty, so the caption is empty and the old caption is returned.
    ReadRaw(n, &raw);
    const QString caption = PostProcess(SplitHint(raw, nullptr));
    return caption.isEmpty() ? oldCaption : caption;
}

QString TFTLanguage::GetHint(int n) const
{
    QString raw;
    if (!ReadRaw(n, &raw))
        return QString();
    int hint = -1;
    SplitHint(raw, &hint);
    // The hint number is itself a text number of the current language, so its base is added again.
    return hint >= 0 ? TranslateStr(hint) : QString();
}

QString TFTLanguage::CleanText(int n) const
{
    if (m_current < 0 || n < 0)
        return QString();
    QString raw;
    ReadRaw(n, &raw);
    return StripAccelerators(PostProcess(SplitHint(raw, nullptr)));
}

void TFTLanguage::AddExclusion(QObject *object)
{
    // QPointer entries become null when their objects are destroyed, so they never match a live
    // object; such entries stay in the list.
    if (object && !IsExcluded(object))
        m_exclusions << QPointer<QObject>(object);
}

bool TFTLanguage::IsExcluded(const QObject *object) const
{
    if (!object)
        return false;
    for (const QPointer<QObject> &p : m_exclusions) {
        if (p.data() == object)
            return true;
    }
    return false;
}

QString TFTLanguage::PostProcess(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (text.at(i) == QLatin1Char('#')) {
            // "a##13" gives "a#13" and "a#13b" gives "a\rb"; the escaped form is tested first so
            // its "#13" is not turned into a carriage return.
            if (i + 3 < n && text.at(i + 1) == QLatin1Char('#')
                && text.mid(i + 2, 2) == QLatin1String("13")) {
                out += QLatin1String("#13");
                i += 4;
                continue;
            }
            if (text.mid(i + 1, 2) == QLatin1String("13")) {
                out += QLatin1Char('\r');
                i += 3;
                continue;
            }
        }
        out += text.at(i);
        ++i;
    }
    out.replace(QLatin1String("%appname%"), AppName);
    out.remove(QLatin1String("%appver%"));
    return out;
}

QString TFTLanguage::SplitHint(const QString &raw, int *hintNumber)
{
    if (hintNumber)
        *hintNumber = -1;
    const qsizetype p = raw.indexOf(HintMarker);
    if (p < 0)
        return raw;
    if (hintNumber) {
        bool ok = false;
        // "Save{HINT} 42" gives the caption "Save" and hint 42; any text after the number makes
        // the conversion fail, leaving -1.
        const int n = raw.mid(p + HintMarker.size()).trimmed().toInt(&ok);
        if (ok && n >= 0)
            *hintNumber = n;
    }
    return raw.left(p);
}

QString TFTLanguage::StripAccelerators(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            // "&Save && Exit" gives "Save & Exit"; a single "&" at the end is dropped.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text.at(i);
    }
    return out;
}
