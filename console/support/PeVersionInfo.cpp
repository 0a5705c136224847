#include "PeVersionInfo.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <optional>

// Layout notes (all values little-endian):
//   DOS header: "MZ", offset of the PE header at 0x3C.
//   PE header: "PE\0\0", COFF header (20 bytes: section count at +2, size of
//   the optional header at +16), optional header (magic 0x10B PE32 or 0x20B
//   PE32+; data directory 2 is the resource table), section table (40 bytes
//   per section: name, virtual size, virtual address, raw size, raw offset).
//   Resource directory: 16-byte header (named and id entry counts at +12 and
//   +14) followed by 8-byte entries (name or id; offset, high bit set for a
//   subdirectory); three levels: type, name, language. A leaf is a data entry
//   whose data offset is a virtual address.
//   Version block: wLength, wValueLength, wType, UTF-16 key with its NUL,
//   padding to 32 bits, value, padding, children (each a block again).

namespace {

constexpr quint32 kRtVersion = 16;
constexpr quint32 kVsVersionInfoId = 1;
constexpr quint32 kFixedSignature = 0xFEEF04BD;
constexpr quint32 kMaxVersionBlock = 0x10000; // wLength is 16 bits wide

quint16 u16(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Random-access reads that fail unless the whole range lies in the file.
class Reader
{
public:
    explicit Reader(QIODevice *device)
        : m_device(device), m_size(device ? device->size() : 0) {}

    std::optional<QByteArray> read(quint64 offset, quint64 length) const
    {
        if (!m_device || length > quint64(m_size) || offset > quint64(m_size) - length)
            return std::nullopt;
        if (!m_device->seek(qint64(offset)))
            return std::nullopt;
        QByteArray data = m_device->read(qint64(length));
        if (quint64(data.size()) != length)
            return std::nullopt;
        return data;
    }

private:
    QIODevice *m_device;
    qint64 m_size;
};

struct Section {
    quint32 virtualAddress = 0;
    quint32 virtualSize = 0;
    quint32 rawSize = 0;
    quint32 rawOffset = 0;
    QByteArray name;
};

// File offset of a virtual address, and how many bytes from there belong
// to the section's data in the file.
std::optional<std::pair<quint64, quint64>> rvaToOffset(const QList<Section> &sections, quint32 rva)
{
    for (const Section &s : sections) {
        if (rva < s.virtualAddress)
            continue;
        const quint64 delta = quint64(rva) - s.virtualAddress;
        const quint64 extent = qMax(s.virtualSize, s.rawSize);
        if (delta >= extent)
            continue;
        if (delta >= s.rawSize)
            return std::nullopt; // in memory only (uninitialised data)
        return std::make_pair(quint64(s.rawOffset) + delta, quint64(s.rawSize) - delta);
    }
    return std::nullopt;
}

struct DirEntry {
    quint32 nameOrId = 0;
    quint32 offset = 0;
    bool isNamed() const { return nameOrId & 0x80000000u; }
    bool isDirectory() const { return offset & 0x80000000u; }
    quint32 target() const { return offset & 0x7FFFFFFFu; }
};

std::optional<QList<DirEntry>> readDirectory(const Reader &reader, quint64 rsrcBase, quint32 dirOffset)
{
    const auto header = reader.read(rsrcBase + dirOffset, 16);
    if (!header)
        return std::nullopt;
    const quint32 count = quint32(u16(*header, 12)) + u16(*header, 14);
    const auto raw = reader.read(rsrcBase + dirOffset + 16, quint64(count) * 8);
    if (!raw)
        return std::nullopt;
    QList<DirEntry> entries;
    entries.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        entries.append(DirEntry{u32(*raw, i * 8), u32(*raw, i * 8 + 4)});
    return entries;
}

// Reads the VS_VERSIONINFO block out of a PE file; empty on any failure.
QByteArray readVersionBlock(const Reader &reader)
{
    const auto dos = reader.read(0, 64);
    if (!dos || dos->at(0) != 'M' || dos->at(1) != 'Z')
        return {};
    const quint64 peOffset = u32(*dos, 0x3C);
    const auto pe = reader.read(peOffset, 24);
    if (!pe || pe->left(4) != QByteArray("PE\0\0", 4))
        return {};
    const quint16 sectionCount = u16(*pe, 4 + 2);
    const quint16 optionalSize = u16(*pe, 4 + 16);
    const quint64 optionalOffset = peOffset + 24;

    // Resource table from the data directory, when the optional header has it.
    quint32 rsrcRva = 0;
    if (optionalSize >= 2) {
        const auto optional = reader.read(optionalOffset, optionalSize);
        if (!optional)
            return {};
        const quint16 magic = u16(*optional, 0);
        qsizetype countAt = -1;
        if (magic == 0x10B)
            countAt = 92;
        else if (magic == 0x20B)
            countAt = 108;
        if (countAt > 0 && countAt + 4 + 3 * 8 <= optional->size() && u32(*optional, countAt) > 2)
            rsrcRva = u32(*optional, countAt + 4 + 2 * 8);
    }

    const auto table = reader.read(optionalOffset + optionalSize, quint64(sectionCount) * 40);
    if (!table)
        return {};
    QList<Section> sections;
    for (quint16 i = 0; i < sectionCount; ++i) {
        const qsizetype at = qsizetype(i) * 40;
        Section s;
        s.name = table->mid(at, 8);
        const qsizetype nul = s.name.indexOf('\0');
        if (nul >= 0)
            s.name.truncate(nul);
        s.virtualSize = u32(*table, at + 8);
        s.virtualAddress = u32(*table, at + 12);
        s.rawSize = u32(*table, at + 16);
        s.rawOffset = u32(*table, at + 20);
        sections.append(s);
    }
    if (rsrcRva == 0) {
        for (const Section &s : std::as_const(sections)) {
            if (s.name == ".rsrc") {
                rsrcRva = s.virtualAddress;
                break;
            }
        }
    }
    if (rsrcRva == 0)
        return {};
    const auto rsrc = rvaToOffset(sections, rsrcRva);
    if (!rsrc)
        return {};
    const quint64 rsrcBase = rsrc->first;

    // Level 1: the resource type RT_VERSION.
    const auto types = readDirectory(reader, rsrcBase, 0);
    if (!types)
        return {};
    std::optional<DirEntry> typeEntry;
    for (const DirEntry &e : *types) {
        if (!e.isNamed() && e.nameOrId == kRtVersion && e.isDirectory()) {
            typeEntry = e;
            break;
        }
    }
    if (!typeEntry)
        return {};

    // Level 2: the resource named 1 (VS_VERSION_INFO), else the first one.
    const auto names = readDirectory(reader, rsrcBase, typeEntry->target());
    if (!names)
        return {};
    std::optional<DirEntry> nameEntry;
    for (const DirEntry &e : *names) {
        if (!e.isDirectory())
            continue;
        if (!e.isNamed() && e.nameOrId == kVsVersionInfoId) {
            nameEntry = e;
            break;
        }
        if (!nameEntry)
            nameEntry = e;
    }
    if (!nameEntry)
        return {};

    // Level 3: the first language.
    const auto languages = readDirectory(reader, rsrcBase, nameEntry->target());
    if (!languages)
        return {};
    std::optional<DirEntry> dataEntry;
    for (const DirEntry &e : *languages) {
        if (!e.isDirectory()) {
            dataEntry = e;
            break;
        }
    }
    if (!dataEntry)
        return {};
    const auto leaf = reader.read(rsrcBase + dataEntry->target(), 16);
    if (!leaf)
        return {};
    const quint32 dataRva = u32(*leaf, 0);
    quint64 dataSize = qMin<quint64>(u32(*leaf, 4), kMaxVersionBlock);
    const auto data = rvaToOffset(sections, dataRva);
    if (!data)
        return {};
    dataSize = qMin(dataSize, data->second);
    if (dataSize < 6)
        return {};
    const auto block = reader.read(data->first, dataSize);
    return block ? *block : QByteArray();
}

qsizetype align4(qsizetype at)
{
    return (at + 3) & ~qsizetype(3);
}

// One block of the version tree, bounded by its own length and its parent.
struct Block {
    qsizetype begin = 0;
    qsizetype end = 0;
    quint16 valueLength = 0;
    quint16 type = 0;
    QString key;
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    qsizetype childrenBegin = 0;
};

std::optional<Block> parseBlock(const QByteArray &data, qsizetype at, qsizetype limit)
{
    if (at < 0 || at + 6 > limit || limit > data.size())
        return std::nullopt;
    Block b;
    b.begin = at;
    const quint16 length = u16(data, at);
    if (length < 6)
        return std::nullopt;
    b.end = qMin(at + qsizetype(length), limit);
    b.valueLength = u16(data, at + 2);
    b.type = u16(data, at + 4);
    qsizetype p = at + 6;
    while (p + 2 <= b.end) {
        const quint16 c = u16(data, p);
        p += 2;
        if (c == 0)
            break;
        b.key.append(QChar(c));
    }
    b.valueBegin = qMin(align4(p), b.end);
    const qsizetype valueBytes = b.type == 1 ? qsizetype(b.valueLength) * 2 : b.valueLength;
    b.valueEnd = qMin(b.valueBegin + valueBytes, b.end);
    b.childrenBegin = align4(b.valueBegin + valueBytes);
    return b;
}

// The child of parent whose key equals key without regard to case.
std::optional<Block> findChild(const QByteArray &data, const Block &parent, const QString &key)
{
    qsizetype at = parent.childrenBegin;
    while (at + 6 <= parent.end) {
        const auto child = parseBlock(data, at, parent.end);
        if (!child)
            return std::nullopt;
        if (child->key.compare(key, Qt::CaseInsensitive) == 0)
            return child;
        // Every block is at least 6 bytes long, so this always moves on.
        at = align4(child->end);
    }
    return std::nullopt;
}

std::optional<Block> findPath(const QByteArray &data, const QStringList &path)
{
    auto block = parseBlock(data, 0, data.size());
    if (!block || block->key != QLatin1String("VS_VERSION_INFO"))
        return std::nullopt;
    for (const QString &key : path) {
        block = findChild(data, *block, key);
        if (!block)
            return std::nullopt;
    }
    return block;
}

} // namespace

PeVersionInfo PeVersionInfo::fromDevice(QIODevice *device)
{
    PeVersionInfo info;
    if (!device || !device->isOpen() || device->isSequential())
        return info;
    const QByteArray block = readVersionBlock(Reader(device));
    const auto root = parseBlock(block, 0, block.size());
    if (!root || root->key != QLatin1String("VS_VERSION_INFO"))
        return info;
    info.m_block = block;
    if (root->valueEnd - root->valueBegin >= 52 && u32(block, root->valueBegin) == kFixedSignature) {
        info.m_hasFixed = true;
        info.m_fileVersionMS = u32(block, root->valueBegin + 8);
        info.m_fileVersionLS = u32(block, root->valueBegin + 12);
    }
    return info;
}

PeVersionInfo PeVersionInfo::fromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return PeVersionInfo();
    return fromDevice(&file);
}

PeVersionInfo PeVersionInfo::fromData(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return PeVersionInfo();
    return fromDevice(&buffer);
}

QString PeVersionInfo::fileVersionText() const
{
    if (!m_hasFixed)
        return QStringLiteral("0.0.0");
    return QStringLiteral("%1.%2.%3")
        .arg(m_fileVersionMS >> 16)
        .arg(m_fileVersionMS & 0xFFFF)
        .arg(m_fileVersionLS >> 16);
}

QList<PeVersionInfo::Translation> PeVersionInfo::translations() const
{
    QList<Translation> result;
    const auto var = findPath(m_block, {QStringLiteral("VarFileInfo"), QStringLiteral("Translation")});
    if (!var)
        return result;
    for (qsizetype at = var->valueBegin; at + 4 <= var->valueEnd; at += 4)
        result.append(Translation{u16(m_block, at), u16(m_block, at + 2)});
    return result;
}

QString PeVersionInfo::firstTranslationKey() const
{
    const QList<Translation> pairs = translations();
    if (pairs.isEmpty())
        return QString();
    return QStringLiteral("%1%2")
        .arg(pairs.first().language, 4, 16, QLatin1Char('0'))
        .arg(pairs.first().codePage, 4, 16, QLatin1Char('0'));
}

QString PeVersionInfo::stringValue(const QString &table, const QString &name) const
{
    if (table.isEmpty() || name.isEmpty())
        return QString();
    const auto entry = findPath(m_block, {QStringLiteral("StringFileInfo"), table, name});
    if (!entry)
        return QString();
    QString value;
    for (qsizetype at = entry->valueBegin; at + 2 <= entry->valueEnd; at += 2) {
        const quint16 c = u16(m_block, at);
        if (c == 0)
            break;
        value.append(QChar(c));
    }
    return value;
}
