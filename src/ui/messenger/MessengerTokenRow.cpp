/*
 * Holds one token field with its eye button and status mark. The field's text and the mark are
 * independent: value() gives what was typed, while the mark tells what the owner last passed to
 * setCurrentlySet(). The constructor runs both setters once, so the widgets match the starting
 * state.
 */
#include "MessengerTokenRow.h"

#include <ui/kit/SymbolIcon.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <tuple>

using namespace Qt::StringLiterals;

MessengerTokenRow::MessengerTokenRow(const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(label);
    m_field->setAccessibleName(label);
    m_eye = new QPushButton(this);
    m_eye->setFlat(true);
    // In a dialog a push button is an auto-default one unless told otherwise, and Return in the
    // field could then press the eye and reveal the token.
    m_eye->setAutoDefault(false);
    m_eye->setCursor(Qt::PointingHandCursor);
    m_eye->setStyleSheet(u"QPushButton { border: none; }"_s);
    m_status = new SymbolLabel(u"circle.dashed"_s, ViewStyle::tint(ViewStyle::TintRole::secondary), 16, this);
    row->addWidget(m_field, 1);
    row->addWidget(m_eye);
    row->addWidget(m_status);
    connect(m_eye, &QPushButton::clicked, this, [this] { setShown(!m_shown); });
    // QLineEdit starts in the clear, so this call is what masks the field.
    setShown(false);
    setCurrentlySet(false);
}

QString MessengerTokenRow::value() const
{
    return m_field->text();
}

void MessengerTokenRow::clearValue()
{
    m_field->clear();
}

void MessengerTokenRow::setShown(bool shown)
{
    m_shown = shown;
    m_field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    const QString symbol = shown ? u"eye.slash"_s : u"eye"_s;
    m_eye->setIcon(SymbolIcon::icon(symbol, ViewStyle::tint(ViewStyle::TintRole::secondary)));
    m_eye->setProperty("symbol", symbol);
    const QString tip = shown ? u"토큰 가리기"_s : u"토큰 보기"_s;
    m_eye->setToolTip(tip);
    m_eye->setAccessibleName(tip);
}

// A refusal counts just for a stored value: set false with refused true still gives the dashed
// circle.
void MessengerTokenRow::setCurrentlySet(bool set, bool refused)
{
    using ViewStyle::TintRole;
    const auto [symbol, tint, tip] =
        set && refused ? std::tuple{u"exclamationmark.circle"_s, TintRole::orange, u"저장된 값이 거부됨"_s}
        : set ? std::tuple{u"checkmark.circle.fill"_s, TintRole::green, u"현재 값이 저장되어 있음"_s}
              : std::tuple{u"circle.dashed"_s, TintRole::secondary, u"아직 저장된 값 없음"_s};
    m_status->setSymbol(symbol);
    m_status->setTint(ViewStyle::tint(tint));
    m_status->setToolTip(tip);
}
