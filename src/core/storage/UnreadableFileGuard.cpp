#include "core/storage/UnreadableFileGuard.h"

#include <QFileInfo>

std::expected<void, JsonStateFile::WriteError> UnreadableFileGuard::beforeWrite()
{
    if (!m_unreadable)
        return {};
    if (!QFileInfo::exists(m_path)) {
        // Gone meanwhile: nothing left to lose.
        m_unreadable = false;
        return {};
    }
    const std::optional<QString> copy = JsonStateFile::preserveCopy(m_path);
    if (!copy)
        return std::unexpected(JsonStateFile::WriteError{
            QStringLiteral("could not keep a copy of the unreadable %1; it was not replaced").arg(m_path)});
    m_preservedCopy = copy;
    m_unreadable = false;
    return {};
}
