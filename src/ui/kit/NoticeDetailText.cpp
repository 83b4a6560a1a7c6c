#include "NoticeDetailText.h"

#include <ui/kit/ViewStyle.h>

#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QtMath>

NoticeDetailText::NoticeDetailText(const QString& text, qreal maxLines, QWidget* parent)
    : QScrollArea(parent), m_label(new QLabel), m_probe(new QLabel(QStringLiteral("M가"), this)),
      m_maxLines(maxLines)
{
    m_probe->hide();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Notice texts quote file names and errors: never read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setAutoFillBackground(false);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
    m_label->setPalette(palette);
    m_label->setText(text);
    setWidget(m_label);
    // Taking the label turned its background on; the notice's own ground (a banner's tint) shows through.
    m_label->setAutoFillBackground(false);
    fitHeight();
}

void NoticeDetailText::setText(const QString& text)
{
    if (text == m_label->text())
        return;
    m_label->setText(text);
    fitHeight();
}

QString NoticeDetailText::text() const
{
    return m_label->text();
}

void NoticeDetailText::setMaxLines(qreal maxLines)
{
    m_maxLines = maxLines;
    fitHeight();
}

qreal NoticeDetailText::lineHeight() const
{
    m_probe->setFont(m_label->font());
    return m_probe->sizeHint().height();
}

int NoticeDetailText::wantedHeight(int width) const
{
    const int cap = qCeil(m_maxLines * lineHeight());
    const int full = m_label->heightForWidth(qMax(1, width));
    return qMax(1, qMin(cap, full > 0 ? full : m_label->sizeHint().height()));
}

void NoticeDetailText::fitHeight()
{
    const int width = viewport()->width() > 1 ? viewport()->width() : sizeHint().width();
    const int height = wantedHeight(width);
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

QSize NoticeDetailText::sizeHint() const
{
    const int width = qMin(m_label->sizeHint().width(), 480);
    return {width, wantedHeight(width)};
}

QSize NoticeDetailText::minimumSizeHint() const
{
    return {40, wantedHeight(width() > 1 ? width() : 480)};
}

void NoticeDetailText::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitHeight();
}

void NoticeDetailText::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitHeight();
}
