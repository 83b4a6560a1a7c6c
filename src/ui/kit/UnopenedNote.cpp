#include "UnopenedNote.h"

#include "ui/kit/MessengerViewParts.h"
#include "ui/kit/Popover.h"

#include <ui/kit/ViewStyle.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace Parts = MessengerViewParts;
using Tint = ViewStyle::TintRole;

UnopenedNote::Words UnopenedNote::page()
{
    return {u"브라우저를 열지 못했습니다 — 아래 링크를 복사해 브라우저 주소창에 붙여넣으세요."_s,
            u"열지 못한 링크"_s, u"링크 복사"_s, u"Link"_s};
}

UnopenedNote::Words UnopenedNote::fileManager()
{
    return {u"파일 관리자를 열지 못했습니다 — 아래 경로를 복사해 파일 관리자나 터미널에서 여세요."_s,
            u"열지 못한 경로"_s, u"경로 복사"_s, u"Path"_s};
}

UnopenedNote::Words UnopenedNote::editor()
{
    return {u"편집기를 열지 못했습니다 — 아래 경로를 복사해 편집기에서 여세요."_s, u"열지 못한 경로"_s,
            u"경로 복사"_s, u"Path"_s};
}

UnopenedNote::UnopenedNote(const Words& words, QWidget* parent)
    : QWidget(parent), m_target(new QLineEdit(this))
{
    setObjectName(u"unopenedNote"_s);
    QVBoxLayout* column = Parts::stack(this, 6);
    column->addWidget(Parts::symbolText(u"exclamationmark.triangle.fill"_s, Tint::orange, words.message,
                                        Parts::caption(), Tint::orange, false, this));
    auto* row = new QHBoxLayout;
    m_target->setObjectName(u"unopened"_s + words.kind);
    m_target->setReadOnly(true);
    m_target->setAccessibleName(words.fieldName);
    m_copy = Parts::button(words.copyLabel, u"doc.on.doc"_s, false, this);
    m_copy->setObjectName(u"copyUnopened"_s + words.kind);
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_target->text());
    });
    row->addWidget(m_target, 1);
    row->addWidget(m_copy);
    column->addLayout(row);
    hide();
}

void UnopenedNote::follow(const QString& target, bool opened)
{
    m_target->setText(opened ? QString() : target);
    m_target->setCursorPosition(0);
    setVisible(!opened);
}

QString UnopenedNote::target() const
{
    return m_target->text();
}

UnopenedNote* UnopenedNote::popUp(QWidget* anchor, const Words& words, const QString& target, QRect part)
{
    auto* popover = new Popover(anchor);
    popover->setWindowTitle(words.message);
    popover->setAccessibleName(words.message);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* note = new UnopenedNote(words, popover);
    note->setMinimumWidth(360);
    note->follow(target, false);
    layout->addWidget(note);
    popover->showBelow(anchor, 2, part);
    popover->activateWindow();
    note->copyButton()->setFocus(Qt::PopupFocusReason);
    return note;
}
