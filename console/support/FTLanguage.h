#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The console's translator. It loads the language data file that lies beside
// the program ("zubvantrylang.txt"), knows the languages listed in it and
// hands out numbered texts of the current language.
//
// The file holds one string table for all languages: string 0 is the
// language list ("English|1000:9;Deutsch|2000:7;" - name, "|", base, ":",
// language number, ";"), and text n of a language is the string with the id
// n + base of that language. The file format is described at the top of the
// shipped file itself.
//
// This class knows no widgets; FormTranslator walks the widgets of a form.
// Failures are reported through the error sink (the program shows a message
// box, tests capture the texts); without a sink they go to qWarning().
class TFTLanguage
{
public:
    using ErrorSink = std::function<void(const QString &message)>;

    // The error texts, exactly as they are shown.
    static const QString ErrSourceNotFound;   // "Source Dll not Found!"
    static const QString ErrReadingSource;    // "Error reading from language DLL."
    static const QString ErrNoLanguageData;   // "Language data not found!"
    static const QString ErrReadingLanguages; // "Error reading languages."

    // The product name that "%appname%" stands for.
    static const QString AppName;

    // Create: an empty file name stands for the program's own built-in
    // texts, which hold no language list (nothing is translated then).
    explicit TFTLanguage(const QString &fileName = QString(), ErrorSink sink = {});

    // The process-wide translator, created empty (built-in texts); the main
    // window sets its source at start.
    static TFTLanguage &instance();

    void setErrorSink(ErrorSink sink);

    QString Source() const { return m_source; }
    // Drops the previous table, loads the file and parses its language list.
    void setSource(const QString &fileName);

    int CurrentLanguage() const { return m_current; }
    // Ignored unless 0 <= index < LanguageCount().
    void setCurrentLanguage(int index);

    int NoTransTag() const { return m_noTransTag; }
    void setNoTransTag(int tag) { m_noTransTag = tag; }

    QString CurLanguageName() const;
    int CurLanguageID() const;          // 9 when there is no current language
    QString CurLanguageIDStr() const;   // two hexadecimal digits, "09" when none
    int LanguageCount() const { return int(m_names.size()); }
    QString LanguageById(int index) const;
    int IndexOfLangID(int languageNumber) const;
    int LanguageBase(int index) const;
    // True while a language data file is loaded (the "instance" of the source).
    bool GetInstance() const { return m_loaded; }

    // Text n of the current language after post-processing; empty without a
    // file, without a current language or for a negative number.
    QString TranslateStr(int n) const;
    // The text cut before "{HINT}", post-processed; oldCaption when that is
    // empty or there is no current language; empty for a negative number.
    QString GetCaption(int n, const QString &oldCaption) const;
    // When text n holds "{HINT}" followed by a number m: text m; else empty.
    QString GetHint(int n) const;
    // GetCaption without the fallback and without accelerator marks ("&"
    // dropped, "&&" gives "&").
    QString CleanText(int n) const;

    // Objects that Translate skips.
    void AddExclusion(QObject *object);
    bool IsExcluded(const QObject *object) const;

    // The text with the id n + base of the current language, before any
    // post-processing; false when there is no such text.
    bool ReadRaw(int n, QString *text) const;
    // The text of any language (by index), raw; for checks of the texts.
    bool ReadRawOf(int languageIndex, int n, QString *text) const;

    // "#13" -> carriage return ("##13" keeps "#13"), "%appname%" -> product
    // name, "%appver%" removed.
    static QString PostProcess(const QString &text);
    // Splits a raw text at "{HINT}": the caption part, and the number after
    // the marker (-1 when there is no marker or no number).
    static QString SplitHint(const QString &raw, int *hintNumber);
    // Accelerator marks removed: a single "&" dropped, "&&" gives "&".
    static QString StripAccelerators(const QString &text);

private:
    void report(const QString &message) const;
    void clearTable();
    bool loadFile(const QString &fileName);
    void parseLanguageList(const QString &list);

    QString m_source;
    ErrorSink m_sink;
    bool m_loaded = false;
    QHash<int, QString> m_strings;
    QStringList m_names;
    QList<int> m_ids;
    QList<int> m_bases;
    QList<QPointer<QObject>> m_exclusions;
    int m_current = -1;
    int m_noTransTag = 0;
};
