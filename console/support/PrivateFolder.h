#pragma once

#include <QString>
#include <QStringList>

// A folder of this user alone for scratch files (the downloaded client
// installer): made with mkdtemp under the first usable parent, mode 0700,
// its owner checked after it was made. Another local user can neither
// choose nor enter it, so a file in it is the file this program wrote.
//
// Parents are tried in order: the user's runtime folder (XDG_RUNTIME_DIR)
// first, then the temporary folders. A parent is usable when it is a folder
// that nobody else can rename things in: sticky (like /tmp), or owned by
// this user (or root) and writable by nobody else.
//
// The folder is made on first use and removed by remove(), which never
// follows a link: a link inside is removed as a link, and a link or another
// user's folder where the folder was is left alone.
class PrivateFolder
{
public:
    PrivateFolder() = default;
    PrivateFolder(const QStringList &parents, const QString &prefix);
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // The folder with a trailing "/", made now if needed; empty when no
    // parent gives one (errorString() says why).
    QString path();
    // The folder made so far (empty: none).
    QString madePath() const { return m_path; }
    QString errorString() const { return m_error; }

    // Removes the folder made and everything in it (see above). The next
    // path() makes a new one.
    void remove();

    // The folder is a directory (not a link) of this user that nobody else
    // may enter.
    static bool isPrivate(const QString &folder);
    // A parent in which a private folder may be made.
    static bool usableParent(const QString &parent);
    // Removes folder and its contents without following any link; false
    // when folder is no directory of this user (nothing is touched then) or
    // something could not be removed.
    static bool removeTree(const QString &folder);

private:
    QStringList m_parents;
    QString m_prefix;
    QString m_path;
    QString m_error;
};
