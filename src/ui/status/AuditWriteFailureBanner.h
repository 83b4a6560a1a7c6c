#pragma once
// The warning that audit lines are being lost: why, how many so far, where to look, and a close button
// that hides it until more lines are lost.

#include <core/audit/AuditWriteFailure.h>
#include <platform/FileReveal.h>

#include <QWidget>
#include <functional>

class NoticeDetailText;
class QPushButton;
class QToolButton;
class UnopenedNote;

class AuditWriteFailureBanner : public QWidget {
    Q_OBJECT
public:
    AuditWriteFailureBanner(const AuditWriteFailure& failure, std::function<void()> onDismiss,
                            QWidget* parent = nullptr);

    void setFailure(const AuditWriteFailure& failure);
    const AuditWriteFailure& failure() const { return m_failure; }
    NoticeDetailText* detail() const { return m_detail; }
    QToolButton* closeButton() const { return m_close; }
    QPushButton* revealButton() const { return m_reveal; }

    // Where "로그 위치 열기" points; the file manager is asked to select it.
    static QString auditLogPath();
    // Installed by tests; empty: the desktop's file manager.
    static inline std::function<void(const QString&, FileReveal::Answer)> revealFile;
    UnopenedNote* unopenedNote() const { return m_unopened; }

private:
    AuditWriteFailure m_failure;
    std::function<void()> m_onDismiss;
    NoticeDetailText* m_detail;
    QToolButton* m_close;
    QPushButton* m_reveal;
    UnopenedNote* m_unopened;
};
