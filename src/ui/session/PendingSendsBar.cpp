#include "PendingSendsBar.h"

#include "CapsuleRow.h"
#include "ui/kit/PlainLabel.h"

#include <agent/session/ProjectChat.h>
#include <ui/kit/ElidedLabel.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

PendingSendsBar::PendingSendsBar(ProjectChat* chat, QWidget* parent)
    : QWidget(parent), m_chat(chat), m_capsule(new CapsuleRow(ViewStyle::tint(TintRole::accent, 0.08), this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_capsule);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QWidget* capsule = m_capsule->capsule();
    QHBoxLayout* row = m_capsule->row();
    const QFont caption = ViewStyle::font(FontRole::caption);
    row->addWidget(new SymbolLabel(u"text.append"_s, ViewStyle::tint(TintRole::secondary),
                                   QFontMetrics(caption).height(), capsule));
    auto* texts = new QWidget(capsule);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    m_count = PlainLabel::make({}, FontRole::caption, TintRole::secondary, texts);
    QFont medium = m_count->font();
    medium.setWeight(QFont::Medium);
    m_count->setFont(medium);
    auto* next = new ElidedLabel({}, Qt::ElideRight, texts);
    next->setFont(ViewStyle::font(FontRole::caption2));
    QPalette palette = next->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::secondary));
    next->setPalette(palette);
    m_next = next;
    column->addWidget(m_count);
    column->addWidget(m_next);
    texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(texts, 1);
    row->addSpacing(8);
    row->addWidget(PlainLabel::make(u"턴 종료 후 전송"_s, FontRole::caption2, TintRole::tertiary, capsule));

    m_cancel = new QToolButton(capsule);
    m_cancel->setAutoRaise(true);
    m_cancel->setIcon(SymbolIcon::icon(u"xmark.circle.fill"_s, ViewStyle::tint(TintRole::secondary)));
    m_cancel->setIconSize({14, 14});
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setToolTip(u"대기 중인 전송을 모두 취소"_s);
    m_cancel->setAccessibleName(u"전송 대기 취소"_s);
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (m_chat)
            m_chat->setPendingLocalSends({});
    });
    row->addWidget(m_cancel);

    if (m_chat)
        connect(m_chat, &ProjectChat::pendingLocalSendsChanged, this, &PendingSendsBar::refresh);
    refresh();
}

QString PendingSendsBar::accessibilityLabel(qsizetype count)
{
    return u"전송 대기 "_s + QString::number(count) + u"건, 현재 턴이 끝나면 이어 전송됩니다"_s;
}

void PendingSendsBar::refresh()
{
    const QList<QueuedLocalSend> sends = m_chat ? m_chat->pendingLocalSends() : QList<QueuedLocalSend>();
    // A bar without a parent yet is not shown as a window of its own.
    if (parentWidget() || sends.isEmpty())
        setVisible(!sends.isEmpty());
    if (sends.isEmpty())
        return;
    m_count->setText(u"전송 대기 "_s + QString::number(sends.size()) + u"건"_s);
    const QString next = sends.first().text.isEmpty() ? u"(첨부만)"_s : sends.first().text;
    static_cast<ElidedLabel*>(m_next)->setFullText(QString(next).replace(u'\n', u' '));
    m_next->setToolTip(Qt::convertFromPlainText(next));
    m_capsule->capsule()->setAccessibleName(accessibilityLabel(sends.size()));
}
