/*
 * Makes a scratch folder that only this user can use, and removes it again. path() tries each
 * parent once per instance, skipping empty and repeated entries, checks the parent with
 * usableParent, creates a folder with mkdtemp, and keeps it only when isPrivate confirms the
 * result. The path is cached in m_path until remove() clears it. removeTree opens the folder
 * without following links and checks its owner, then removeContents deletes entries relative to
 * open descriptors, recursing into sub-folders. m_error holds the reason the last parent failed.
 */
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes everything in the open folder dirFd; sub-folders are opened
// relative to it without following links, links are removed as links.
bool removeContents(int dirFd)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // used and dirFd stays open for fstatat and unlinkat below.
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return false;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    // All names are collected and the listing is closed before anything is removed, so deleting
    // entries cannot disturb readdir.
    QList<QByteArray> names;
    while (const dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names << QByteArray(e->d_name);
    }
    ::closedir(dir);

    bool ok = true;
    for (const QByteArray &name : std::as_const(names)) {
        struct stat st;
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished in the meantime counts as removed; any other stat failure
            // makes the result false.
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // If the entry was swapped for a link after fstatat, O_NOFOLLOW makes openat fail
            // instead of entering the link's target.
            const int sub = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                ok = false;
                continue;
            }
            // The recursive call comes before && ok, so it still runs after an earlier failure;
            // every entry is attempted.
            ok = removeContents(sub) && ok;
            ::close(sub);
            // This fails if anything inside the sub-folder could not be removed.
            ok = ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = ::unlinkat(dirFd, name.constData(), 0) == 0 && ok;
        }
    }
    return ok;
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

PrivateFolder::PrivateFolder(const QStringList &parents, const QString &prefix)
    : m_parents(parents), m_prefix(prefix)
{
}

bool PrivateFolder::isPrivate(const QString &folder)
{
    struct stat st;
    // lstat rejects a link even when it points to a private folder; (mode & 077) == 0 means no
    // group or other rights at all.
    if (folder.isEmpty() || ::lstat(QFile::encodeName(QDir::cleanPath(folder)).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool PrivateFolder::usableParent(const QString &parent)
{
    struct stat st;
    if (!QDir::isAbsolutePath(parent) || ::stat(QFile::encodeName(parent).constData(), &st) != 0
        || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_mode & S_ISVTX)
        return true; // entries of others cannot be renamed or removed there
    // Only the owner, this user or root, may write here, so no one else can rename or remove
    // entries.
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString PrivateFolder::path()
{
    if (!m_path.isEmpty())
        return m_path;
    QStringList tried;
    for (const QString &parentIn : std::as_const(m_parents)) {
        const QString parent = QDir::cleanPath(parentIn);
        // cleanPath makes "/tmp/" and "/tmp" the same entry, so that parent is tried once.
        if (parentIn.isEmpty() || tried.contains(parent))
            continue;
        tried << parent;
        if (!usableParent(parent)) {
            m_error = QStringLiteral("%1: others may change entries of this folder").arg(parent);
            continue;
        }
        // mkdtemp replaces the six X characters in place, so afterwards name holds the path that
        // was actually made.
        QByteArray name = QFile::encodeName(parent + u'/' + m_prefix + QStringLiteral(".XXXXXX"));
        if (!::mkdtemp(name.data())) {
            m_error = QStringLiteral("%1: %2").arg(parent, QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        const QString made = QFile::decodeName(name);
        // mkdtemp gives 0700; a file system without Unix rights (a FAT
        // stick) shows otherwise, and such a folder is not private.
        if (!isPrivate(made)) {
            ::rmdir(name.constData());
            m_error = QStringLiteral("%1: the file system cannot keep a folder private").arg(parent);
            continue;
        }
        m_error.clear();
        m_path = withSlash(made);
        return m_path;
    }
    // When every parent was tried and failed, m_error keeps the reason from the last one instead.
    if (tried.isEmpty())
        m_error = QStringLiteral("No folder for scratch files");
    return QString();
}

bool PrivateFolder::removeTree(const QString &folder)
{
    const QByteArray name = QFile::encodeName(QDir::cleanPath(folder));
    // O_NOFOLLOW makes the open fail when the last path component is a link.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false; // gone, a link, or no folder
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    bool ok = removeContents(fd);
    ::close(fd);
    // rmdir does not follow a link that took the folder's place meanwhile.
    return ::rmdir(name.constData()) == 0 && ok;
}

void PrivateFolder::remove()
{
    if (m_path.isEmpty())
        return;
    // The result is ignored and m_path is cleared either way, so the next path() makes a new
    // folder even after a partial removal.
    removeTree(m_path);
    m_path.clear();
}
