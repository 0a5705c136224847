#pragma once

#include <QObject>
#include <QString>

#include <memory>

class DirectoryService;

// Runs the enumeration of a domain's names on a worker thread, so a slow or
// distant domain never holds up the window, and hands the result to the
// thread that owns this object (the main thread). Only the answer to the
// latest request is delivered; earlier ones are dropped.
class DirectoryLookup : public QObject
{
    Q_OBJECT
public:
    explicit DirectoryLookup(std::shared_ptr<DirectoryService> directory, QObject *parent = nullptr);
    ~DirectoryLookup() override;

    // Starts reading the groups (when asked for) and the users of domain.
    void requestNames(const QString &domain, bool withGroups);
    // Drops the answer of a running request.
    void cancel();
    bool pending() const { return m_pending; }

    const std::shared_ptr<DirectoryService> &directory() const { return m_directory; }

Q_SIGNALS:
    // The comma lists of the domain's groups (empty when not asked for) and users.
    void namesReady(const QString &domain, const QString &groups, const QString &users);

private:
    std::shared_ptr<DirectoryService> m_directory;
    quint64 m_ticket = 0;
    bool m_pending = false;
};
