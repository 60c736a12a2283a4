#pragma once

#include <QFileSystemWatcher>
#include <QObject>

namespace corvel {

// "Paired" as the credential file says it, followed as the file appears, changes or goes away.
class CredentialWatch : public QObject
{
    Q_OBJECT
public:
    explicit CredentialWatch(QObject *parent = nullptr);
    bool paired() const { return m_paired; }
    // Reads the file again (the watcher can miss a change that replaces the folder).
    void recheck();

signals:
    void pairedChanged();

private:
    void rewatch();

    QFileSystemWatcher m_watcher;
    bool m_paired = false;
};

} // namespace corvel
