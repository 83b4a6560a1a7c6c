#include "ReferenceDocView.h"

#include "ui/kit/SymbolLabel.h"
#include "ui/kit/ViewStyle.h"
#include "ui/markdown/MarkdownText.h"

#include <core/process/FutureOnOwner.h>
#include <issues/IssueWrite.h>
#include <platform/FileReveal.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

ReferenceDocView::ReferenceDocView(const QString& path, QWidget* parent)
    : QWidget(parent), reveal([](const QString& p) { FileReveal::reveal(p); }), m_path(path)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(8);
    h->addWidget(new SymbolLabel(u"doc.text"_s, ViewStyle::tint(TintRole::secondary), 16, header));
    auto* name = new QLabel(path.mid(path.lastIndexOf(u'/') + 1), header);
    name->setTextFormat(Qt::PlainText);
    QFont headline = QApplication::font();
    headline.setBold(true);
    name->setFont(headline);
    h->addWidget(name);
    auto* tag = new QLabel(u"읽기 전용"_s, header);
    tag->setFont(ViewStyle::font(FontRole::caption2));
    QPalette palette = tag->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::tertiary));
    tag->setPalette(palette);
    h->addWidget(tag);
    h->addStretch(1);
    auto* revealButton = new QPushButton(u"파일 관리자에서 보기"_s, header);
    connect(revealButton, &QPushButton::clicked, this, [this] { reveal(m_path); });
    h->addWidget(revealButton);
    layout->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(40, 20, 40, 20);
    m_markdown = new MarkdownText(page);
    m_markdown->setRenderMermaid(false);
    pageLayout->addWidget(m_markdown);
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);

    // A missing, unreadable or non-UTF-8 file gives an empty body under the intact header.
    FutureOnOwner::onFinished(
        this, QtConcurrent::run([path] { return IssueWrite::readText(path).value_or(QString()); }),
        [this](const QString& text) {
            m_text = text;
            m_markdown->setText(text);
            m_loaded = true;
            emit loaded();
        });
}
