#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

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
    QFile f(fileName);
    m_existed = f.exists();
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = f.errorString();
        return false;
    }
    parse(f.readAll());
    return true;
}

void IniFile::parse(const QByteArray &utf8Text)
{
    m_lines.clear();
    QByteArray data = utf8Text;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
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

bool IniFile::save(const QString &fileName, bool ownerOnly)
{
    const QString target = fileName.isEmpty() ? m_fileName : fileName;
    m_error.clear();
    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = f.errorString();
        return false;
    }
    if (ownerOnly)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(toUtf8());
    if (!f.commit()) {
        m_error = f.errorString();
        return false;
    }
    if (ownerOnly)
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_fileName = target;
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
