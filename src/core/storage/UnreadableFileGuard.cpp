/*
 * Lets a write go ahead at once unless the file is marked unreadable; a marked file that still
 * exists must first be copied aside.
 */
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
    // On failure the mark stays, so the next write tries the copy again.
    const std::optional<QString> copy = JsonStateFile::preserveCopy(m_path);
    if (!copy)
        return std::unexpected(JsonStateFile::WriteError{
            QStringLiteral("읽지 못한 %1의 사본을 남기지 못해 그 파일을 덮어쓰지 않았습니다: %2")
                .arg(QFileInfo(m_path).fileName(), m_path)});
    m_preservedCopy = copy;
    m_unreadable = false;
    return {};
}
