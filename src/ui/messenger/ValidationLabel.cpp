/*
 * Shows the state of a token check as a spinner, a symbol and a text in one row, and builds the
 * token field and button that go with it. setValidation() is the one place that changes the row:
 * it first picks which parts are visible, then sets their content by kind. addTokenEntry() puts a
 * field, a button and such a label into a page and returns the three pointers; the page owns the
 * widgets.
 */
#include "ValidationLabel.h"

#include "ui/kit/MessengerViewParts.h"

#include <ui/kit/Spinner.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ValidationLabel::ValidationLabel(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QFont caption = ViewStyle::font(ViewStyle::FontRole::caption);
    m_spinner = new Spinner(this);
    m_symbol = new SymbolLabel(u"checkmark.seal.fill"_s, ViewStyle::tint(ViewStyle::TintRole::green),
                               QFontMetrics(caption).height(), this);
    m_text = new QLabel(this);
    // A message with angle brackets is shown as written, not read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(caption);
    row->addWidget(m_spinner);
    row->addWidget(m_symbol);
    row->addWidget(m_text, 1);
    setValidation({});
}

void ValidationLabel::setValidation(const WizardValidation& validation)
{
    m_spinner->setVisible(validation.kind == WizardValidation::checking);
    m_symbol->setVisible(validation.kind == WizardValidation::ok ||
                         validation.kind == WizardValidation::failed);
    m_text->setVisible(validation.kind != WizardValidation::idle);
    QColor colour = ViewStyle::tint(ViewStyle::TintRole::primary);
    switch (validation.kind) {
    case WizardValidation::idle:
        m_text->clear();
        break;
    case WizardValidation::checking:
        m_text->setText(u"확인 중…"_s);
        break;
    case WizardValidation::ok:
        colour = ViewStyle::tint(ViewStyle::TintRole::green);
        m_symbol->setSymbol(u"checkmark.seal.fill"_s);
        m_text->setText(validation.message);
        break;
    case WizardValidation::failed:
        colour = ViewStyle::tint(ViewStyle::TintRole::red);
        m_symbol->setSymbol(u"xmark.octagon.fill"_s);
        m_text->setText(validation.message);
        break;
    }
    // The one symbol label serves both outcomes, so its colour has to follow its picture.
    m_symbol->setTint(colour);
    m_text->setStyleSheet(u"color: %1;"_s.arg(colour.name(QColor::HexArgb)));
}

QString ValidationLabel::shownText() const
{
    // isVisibleTo(this) asks whether the text would show if this widget were shown, so the answer
    // is right even before the window is on screen.
    return m_text->isVisibleTo(this) ? m_text->text() : QString();
}

TokenEntry addTokenEntry(QWidget* page, QVBoxLayout* column, const QString& objectName, const QString& name,
                         const QString& placeholder)
{
    auto* field = new QLineEdit(page);
    field->setObjectName(objectName);
    field->setAccessibleName(name);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    column->addWidget(field);
    auto* row = new QHBoxLayout;
    QPushButton* check = MessengerViewParts::button(u"검증"_s, {}, false, page);
    // In a dialog, an auto-default button can be pressed by Return from elsewhere; Return is wired
    // explicitly below.
    check->setAutoDefault(false);
    auto* outcome = new ValidationLabel(page);
    row->addWidget(check);
    row->addWidget(outcome, 1);
    column->addLayout(row);
    // Return in the field checks what was typed, as the button beside it does; it never steps on.
    QObject::connect(field, &QLineEdit::returnPressed, check, [check] {
        // click() does nothing on a disabled button but still fires on a hidden one, so visibility
        // needs its own test.
        if (check->isEnabled() && check->isVisible())
            check->click();
    });
    return {field, check, outcome};
}
