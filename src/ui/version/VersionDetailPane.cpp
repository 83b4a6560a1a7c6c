#include "VersionDetailPane.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"
#include "ui/version/GitLogColumns.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

VersionDetailPane::VersionDetailPane(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(12, 8, 8, 8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_byline = new QLabel(this);
    m_byline->setTextFormat(Qt::PlainText);
    m_byline->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    QPalette palette = m_byline->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
    m_byline->setPalette(palette);
    titles->addWidget(m_title);
    titles->addWidget(m_byline);
    titleRow->addLayout(titles, 1);
    m_close = new QToolButton(this);
    m_close->setIcon(SymbolIcon::icon(u"xmark"_s, ViewStyle::tint(ViewStyle::TintRole::secondary)));
    m_close->setAutoRaise(true);
    m_close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_close, &QToolButton::clicked, this, &VersionDetailPane::closeRequested);
    titleRow->addWidget(m_close, 0, Qt::AlignTop);
    layout->addLayout(titleRow);
    layout->addStretch(1);
}

void VersionDetailPane::present(const QString&, const VersionPanelView::Detail& detail, int)
{
    if (const auto* commit = std::get_if<GitStatusReader::GitCommit>(&detail)) {
        m_title->setText(commit->subject);
        m_byline->setText(GitLogColumns::authorHelp(commit->author, commit->authorEmail) + u" · "_s +
                          GitLogColumns::dateDisplay(commit->timestamp, QTimeZone::systemTimeZone()) +
                          u" · "_s + commit->hash.left(7));
    } else {
        m_title->setText(u"커밋하지 않은 변경"_s);
        m_byline->clear();
    }
}

QString VersionDetailPane::titleText() const
{
    return m_title->text();
}

QString VersionDetailPane::bylineText() const
{
    return m_byline->text();
}

void VersionDetailPane::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
