#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The profile reader trims blanks and tabs around names and values.
QString trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.mid(b, e - b).toString();
}

// Windows-1252 at 0x80..0x9F; every other byte is the code point of the
// same number (ISO 8859-1). The five bytes the code page leaves undefined
// keep their C1 code points, as Windows maps them.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// UTF-8 when the bytes are valid UTF-8 (plain ASCII is), else Windows-1252:
// the Windows edition writes config.ini in the ANSI code page.
QString decodeText(const QByteArray &data, bool *cp1252)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    *cp1252 = utf8.hasError();
    if (!*cp1252)
        return text;
    text.clear();
    text.reserve(data.size());
    for (const char c : data) {
        const auto b = static_cast<unsigned char>(c);
        text += QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

} // namespace

IniFile::IniFile(const QString &fileName)
{
    load(fileName);
}

bool IniFile::load(const QString &fileName)
{
    m_fileName = fileName;
    m_lines.clear();
    m_error.clear();
    m_readError.clear();
    m_unreadable = false;
    m_cp1252 = false;
    QFile f(fileName);
    m_existed = f.exists();
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = f.errorString();
        if (m_existed) {
            m_unreadable = true;
            m_readError = m_error;
        }
        return false;
    }
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        m_error = m_readError = f.errorString();
        m_unreadable = true;
        return false;
    }
    parse(data);
    return true;
}

void IniFile::parse(const QByteArray &bytes)
{
    m_lines.clear();
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = decodeText(data, &m_cp1252);
    auto lines = QStringView(text).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the break that ends the last line
    for (QStringView raw : lines) {
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        Line l;
        l.text = raw.toString();
        const QString line = trimmed(raw);
        if (line.isEmpty() || line.startsWith(u';')) {
            // a blank line or a comment
        } else if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            l.kind = Line::Header;
            l.name = trimmed(QStringView(line).mid(1, close < 0 ? -1 : close - 1));
        } else {
            // Text without "=" is a key with an empty value, as the profile
            // reader takes it. Keys before the first section are not
            // reachable by name and stay as they are.
            const qsizetype eq = line.indexOf(u'=');
            l.name = trimmed(QStringView(line).left(eq < 0 ? line.size() : eq));
            l.value = eq < 0 ? QString() : trimmed(QStringView(line).mid(eq + 1));
            if (!l.name.isEmpty())
                l.kind = Line::Key;
        }
        m_lines.append(l);
    }
}

QByteArray IniFile::toUtf8() const
{
    QByteArray out;
    for (const Line &l : m_lines)
        out += l.text.toUtf8() + "\r\n";
    return out;
}

bool IniFile::save(const QString &fileName, Access access)
{
    const QString target = fileName.isEmpty() ? m_fileName : fileName;
    m_error.clear();
    // The contents of a file that could not be read are unknown: writing
    // would put a file with our keys alone in its place.
    if (m_unreadable && QFileInfo(target).absoluteFilePath() == QFileInfo(m_fileName).absoluteFilePath()) {
        m_error = QStringLiteral("%1 could not be read (%2) and is left as it is").arg(target, m_readError);
        return false;
    }
    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = f.errorString();
        return false;
    }
    // The mode is set on the new file before it takes the old one's place,
    // so that no reader ever sees it with other rights.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions groupShared =
        ownerOnly | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther;
    if (access == Access::OwnerOnly)
        f.setPermissions(ownerOnly);
    else if (access == Access::GroupShared)
        f.setPermissions(groupShared);
    f.write(toUtf8());
    if (!f.commit()) {
        m_error = f.errorString();
        return false;
    }
    if (access == Access::OwnerOnly)
        QFile::setPermissions(target, ownerOnly);
    m_fileName = target;
    m_existed = true;
    m_unreadable = false;
    return true;
}

template<typename F>
void IniFile::forEachKey(const QString &section, F f) const
{
    bool inSection = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        if (l.kind == Line::Header)
            inSection = sameName(l.name, section);
        else if (inSection && l.kind == Line::Key)
            f(i);
    }
}

qsizetype IniFile::findKey(const QString &section, const QString &key) const
{
    qsizetype found = -1;
    forEachKey(section, [&](qsizetype i) {
        if (found < 0 && sameName(m_lines[i].name, key))
            found = i;
    });
    return found;
}

qsizetype IniFile::findHeader(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Header && sameName(m_lines[i].name, section))
            return i;
    return -1;
}

bool IniFile::hasSection(const QString &section) const
{
    return findHeader(section) >= 0;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line &l : m_lines)
        if (l.kind == Line::Header && !out.contains(l.name, Qt::CaseInsensitive))
            out << l.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    forEachKey(section, [&](qsizetype i) {
        if (!out.contains(m_lines[i].name, Qt::CaseInsensitive))
            out << m_lines[i].name;
    });
    return out;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const qsizetype i = findKey(section, key);
    return i >= 0 ? m_lines[i].value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const qsizetype i = findKey(section, key);
    if (i < 0)
        return def;
    QString v = m_lines[i].value.trimmed();
    if (v.isEmpty())
        return def;
    bool ok = false;
    qlonglong n;
    if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = v.mid(2).toLongLong(&ok, 16);
    else if (v.startsWith(u'-') && v.mid(1).startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = -v.mid(3).toLongLong(&ok, 16);
    else
        n = v.toLongLong(&ok, 10);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return def;
    return int(n);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    const qsizetype i = findKey(section, key);
    if (i < 0)
        return def;
    bool ok = false;
    const int n = m_lines[i].value.trimmed().toInt(&ok);
    return ok ? n != 0 : def;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &valueIn)
{
    // A line break in a value would add keys or sections to the file (the
    // shared copy is read by the connect service): values stay on one line.
    QString value = valueIn;
    value.replace(u'\r', u' ').replace(u'\n', u' ');

    // A key that is there keeps its place and its spelling.
    const qsizetype at = findKey(section, key);
    if (at >= 0) {
        Line &l = m_lines[at];
        l.value = value;
        l.text = l.name + u'=' + value;
        return;
    }
    const Line line{Line::Key, key + u'=' + value, key, value};

    // A new key goes after the last key of the first section of that name
    // (right after its header when it has none), so that blank lines and
    // comments in front of the next section stay with that section.
    const qsizetype header = findHeader(section);
    if (header >= 0) {
        qsizetype insertAt = header + 1;
        for (qsizetype i = header + 1; i < m_lines.size() && m_lines[i].kind != Line::Header; ++i)
            if (m_lines[i].kind == Line::Key)
                insertAt = i + 1;
        m_lines.insert(insertAt, line);
        return;
    }
    // A new section at the end, set off by a blank line.
    if (!m_lines.isEmpty() && !trimmed(m_lines.last().text).isEmpty())
        m_lines.append(Line{});
    m_lines.append(Line{Line::Header, u'[' + section + u']', section, QString()});
    m_lines.append(line);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    // Every line of the key goes, so that reading it gives the default.
    QList<qsizetype> lines;
    forEachKey(section, [&](qsizetype i) {
        if (sameName(m_lines[i].name, key))
            lines.prepend(i);
    });
    for (qsizetype i : std::as_const(lines))
        m_lines.removeAt(i);
}

void IniFile::eraseSection(const QString &section)
{
    // Every section of the name, from its header to the next header.
    QList<Line> kept;
    bool inSection = false;
    for (const Line &l : std::as_const(m_lines)) {
        if (l.kind == Line::Header)
            inSection = sameName(l.name, section);
        if (!inSection)
            kept.append(l);
    }
    m_lines = kept;
}
