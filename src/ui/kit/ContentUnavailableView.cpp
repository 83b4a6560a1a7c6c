#include "ContentUnavailableView.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ContentUnavailableView::ContentUnavailableView(const QString& title, const QString& symbol,
                                               const QString& description, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* image = new QLabel(this);
    image->setPixmap(
        SymbolIcon::pixmap(symbol, ViewStyle::tint(ViewStyle::TintRole::secondary), 40, devicePixelRatioF()));
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);
    m_description = new QLabel(description, this);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setVisible(!description.isEmpty());
    QPalette palette = m_description->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
    m_description->setPalette(palette);
    layout->addWidget(m_description);
    layout->addStretch(1);
}

QPushButton* ContentUnavailableView::addButton(const QString& text)
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (!m_buttons) {
        m_buttons = new QVBoxLayout;
        m_buttons->setSpacing(6);
        m_buttons->setAlignment(Qt::AlignHCenter);
        layout->insertSpacing(layout->count() - 1, 8);
        layout->insertLayout(layout->count() - 1, m_buttons);
    }
    auto* button = new QPushButton(text, this);
    button->setDefault(m_buttons->count() == 0);
    m_buttons->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

QString ContentUnavailableView::title() const
{
    return m_title->text();
}

QString ContentUnavailableView::description() const
{
    return m_description->text();
}
