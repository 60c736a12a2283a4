#include "CredentialWatch.h"

#include "CredentialStore.h"

#include <QFileInfo>

namespace corvel {

CredentialWatch::CredentialWatch(QObject *parent) : QObject(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CredentialWatch::recheck);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CredentialWatch::recheck);
    recheck();
}

void CredentialWatch::rewatch()
{
    const QString file = CredentialStore::fileURL(); // also makes the folder, so it can be watched
    const QString folder = QFileInfo(file).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
    // An atomic replace swaps the file: watch the new one every time.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (QFileInfo::exists(file))
        m_watcher.addPath(file);
}

void CredentialWatch::recheck()
{
    rewatch();
    const bool paired = CredentialStore::load().has_value();
    if (paired != m_paired) {
        m_paired = paired;
        emit pairedChanged();
    }
}

} // namespace corvel
