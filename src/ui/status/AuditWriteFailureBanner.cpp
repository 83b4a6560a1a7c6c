#include "AuditWriteFailureBanner.h"

#include "StatusWidgets.h"

#include <core/storage/AppPaths.h>
#include <platform/FileReveal.h>
#include <ui/kit/NoticeDetailText.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/UnopenedNote.h>

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

AuditWriteFailureBanner::AuditWriteFailureBanner(const AuditWriteFailure& failure,
                                                 std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), m_failure(failure), m_onDismiss(std::move(onDismiss))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(
        new SymbolLabel(u"exclamationmark.triangle.fill"_s, ViewStyle::tint(TintRole::orange), 14, this));
    QLabel* title = StatusWidgets::text(u"감사 기록이 디스크에 안 남고 있습니다"_s, FontRole::callout,
                                        TintRole::primary, true, this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    header->addSpacing(4);
    m_close = StatusWidgets::iconButton(u"xmark"_s, u"닫기(새로 유실되면 다시 알림)"_s, 18,
                                        TintRole::secondary, this);
    m_close->setAccessibleName(u"감사 기록 경고 닫기. 새로 유실되면 다시 알림"_s);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    header->addWidget(m_close);
    column->addLayout(header);

    m_detail = new NoticeDetailText(failure.detail(), 5, this);
    m_detail->setFont(ViewStyle::font(FontRole::caption));
    column->addWidget(m_detail);

    m_reveal = new QPushButton(u"로그 위치 열기"_s, this);
    m_reveal->setFont(ViewStyle::font(FontRole::caption));
    m_reveal->setAutoDefault(false);
    // With no file manager (or one that cannot select a log not written yet, and no folder opener), the
    // banner says so and offers the log's path to copy.
    m_unopened = new UnopenedNote(UnopenedNote::fileManager(), this);
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        auto answered = [note = QPointer<UnopenedNote>(m_unopened)](bool shown) {
            if (note)
                note->follow(auditLogPath(), shown);
        };
        if (revealFile)
            revealFile(auditLogPath(), answered);
        else
            FileReveal::reveal(auditLogPath(), answered);
    });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 2, 0, 0);
    buttonRow->addWidget(m_reveal);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    column->addWidget(m_unopened);
}

void AuditWriteFailureBanner::setFailure(const AuditWriteFailure& failure)
{
    m_failure = failure;
    m_detail->setText(failure.detail());
}

QString AuditWriteFailureBanner::auditLogPath()
{
    return QDir(AppPaths::appSupportDir()).filePath(u"audit.log"_s);
}
