/*
 * Builds a warning line with a read-only link field and a copy button under it, and switches the
 * whole note on or off. The note starts hidden; follow() then sets the text and the visibility
 * together after each attempt to open a page, and the copy button reads whatever the field holds
 * at that moment.
 */
#include "UnopenedLinkNote.h"

#include "ui/kit/MessengerViewParts.h"

#include <ui/kit/ViewStyle.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace Parts = MessengerViewParts;
using Tint = ViewStyle::TintRole;

UnopenedLinkNote::UnopenedLinkNote(QWidget* parent) : QWidget(parent), m_link(new QLineEdit(this))
{
    setObjectName(u"unopenedNote"_s);
    QVBoxLayout* column = Parts::stack(this, 6);
    column->addWidget(Parts::symbolText(u"exclamationmark.triangle.fill"_s, Tint::orange,
                                        u"브라우저를 열지 못했습니다 — 아래 링크를 복사해 브라우저 주소창에 "
                                        u"붙여넣으세요."_s,
                                        Parts::caption(), Tint::orange, false, this));
    auto* row = new QHBoxLayout;
    m_link->setObjectName(u"unopenedLink"_s);
    m_link->setReadOnly(true);
    m_link->setAccessibleName(u"열지 못한 링크"_s);
    QPushButton* copy = Parts::button(u"링크 복사"_s, u"doc.on.doc"_s, false, this);
    copy->setObjectName(u"copyUnopenedLink"_s);
    connect(copy, &QPushButton::clicked, this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_link->text());
    });
    row->addWidget(m_link, 1);
    row->addWidget(copy);
    column->addLayout(row);
    hide();
}

void UnopenedLinkNote::follow(const QUrl& url, bool opened)
{
    // The encoded form has percent escapes for spaces and non-ASCII characters, so it pastes as
    // one address. A success empties the field.
    m_link->setText(opened ? QString() : url.toString(QUrl::FullyEncoded));
    // Shows a long address from its beginning.
    m_link->setCursorPosition(0);
    setVisible(!opened);
}
