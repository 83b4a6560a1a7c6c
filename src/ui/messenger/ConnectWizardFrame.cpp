#include "ConnectWizardFrame.h"

#include "ui/kit/MessengerViewParts.h"

#include <ui/kit/ScreenFit.h>
#include <ui/kit/ScrollingForm.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>
#include <ui/kit/WindowKeys.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ConnectWizardFrame::ConnectWizardFrame(const QStringList& stepNames, QWidget* parent)
    : QDialog(parent), m_names(stepNames)
{
    setFixedSize(560, 540);
    ScreenFit::fitSheet(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 16, 10);
    headerRow->setSpacing(6);
    const QFont caption = ViewStyle::font(ViewStyle::FontRole::caption);
    const QFont caption2 = ViewStyle::font(ViewStyle::FontRole::caption2);
    for (qsizetype i = 0; i < stepNames.size(); ++i) {
        auto* label = new QLabel(QString::number(i + 1) + u". "_s + stepNames[i], header);
        label->setTextFormat(Qt::PlainText);
        label->setFont(caption);
        m_stepLabels.append(label);
        headerRow->addWidget(label);
        if (i + 1 < stepNames.size())
            headerRow->addWidget(new SymbolLabel(u"chevron.right"_s,
                                                 ViewStyle::tint(ViewStyle::TintRole::tertiary),
                                                 QFontMetrics(caption2).height(), header));
    }
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(MessengerViewParts::divider(this));

    // Only the current page is shown, so a short step does not take the height of the longest.
    m_body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    bodyColumn->setSpacing(0);
    column->addWidget(ScrollingForm::make(m_body, this), 1);
    column->addWidget(MessengerViewParts::divider(this));

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 12, 16, 12);
    m_cancel = MessengerViewParts::button(u"취소"_s, {}, false, footer);
    m_back = MessengerViewParts::button(u"이전"_s, {}, false, footer);
    m_next = MessengerViewParts::button(u"다음"_s, {}, true, footer);
    m_finish = MessengerViewParts::button(u"완료 · 저장 & 연결"_s, u"checkmark.circle"_s, true, footer);
    for (QPushButton* b : {m_cancel, m_back, m_next, m_finish}) {
        // No keyboard shortcut: Return must not save or step on.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    footerRow->addWidget(m_cancel);
    footerRow->addStretch(1);
    footerRow->addWidget(m_back);
    footerRow->addWidget(m_next);
    footerRow->addWidget(m_finish);
    column->addWidget(footer);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_back, &QPushButton::clicked, this, &ConnectWizardFrame::backRequested);
    connect(m_next, &QPushButton::clicked, this, &ConnectWizardFrame::nextRequested);
    connect(m_finish, &QPushButton::clicked, this, &ConnectWizardFrame::finishRequested);
    connect(qApp, &QApplication::focusChanged, this, &ConnectWizardFrame::catchFallenFocus);
}

ConnectWizardFrame::~ConnectWizardFrame()
{
    // The focus moves while the base classes take the sheet down: nothing of this class may hear of it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

QWidget* ConnectWizardFrame::currentPage() const
{
    return m_pages.value(m_step);
}

void ConnectWizardFrame::addPage(QWidget* page, bool takesRoom)
{
    auto* column = static_cast<QVBoxLayout*>(m_body->layout());
    column->insertWidget(static_cast<int>(m_pages.size()), page, takesRoom ? 1 : 0);
    if (m_pages.isEmpty())
        column->addStretch(1);
    page->setVisible(m_pages.isEmpty());
    m_pages.append(page);
    m_takesRoom.append(takesRoom);
}

void ConnectWizardFrame::showStep(int step, bool canAdvance, bool finishing)
{
    const bool newStep = step != m_step;
    m_step = step;
    for (qsizetype i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == step);
    // The room below a page goes to the page that takes it, else to the stretch after the pages.
    static_cast<QVBoxLayout*>(m_body->layout())
        ->setStretch(static_cast<int>(m_pages.size()), m_takesRoom.value(step) ? 0 : 1);
    for (qsizetype i = 0; i < m_stepLabels.size(); ++i) {
        QLabel* label = m_stepLabels[i];
        QFont f = label->font();
        f.setWeight(i == step ? QFont::DemiBold : QFont::Normal);
        label->setFont(f);
        const ViewStyle::TintRole tint = i == step  ? ViewStyle::TintRole::primary
                                         : i < step ? ViewStyle::TintRole::green
                                                    : ViewStyle::TintRole::secondary;
        label->setStyleSheet(u"color: %1;"_s.arg(ViewStyle::tint(tint).name(QColor::HexArgb)));
        label->setProperty("stepState", i == step ? u"current"_s : i < step ? u"before"_s : u"after"_s);
    }
    const bool last = step == m_names.size() - 1;
    m_back->setVisible(step != 0);
    m_next->setVisible(!last);
    m_next->setEnabled(canAdvance);
    m_finish->setVisible(last);
    m_finish->setEnabled(!finishing);
    m_finish->setText(MessengerViewParts::buttonLabel(finishing ? u"저장 중…"_s : u"완료 · 저장 & 연결"_s));
    if (newStep && isVisible())
        focusFirstControl();
    else if (m_standIn && QApplication::focusWidget() == m_standIn)
        focusFirstControl();
}

namespace {

bool takesFocus(const QWidget* w, const QWidget* window)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled();
}

} // namespace

void ConnectWizardFrame::focusFirstControl()
{
    m_standIn = nullptr;
    QWidget* page = currentPage();
    if (page) {
        for (QWidget* w = page->nextInFocusChain(); w != page && page->isAncestorOf(w);
             w = w->nextInFocusChain()) {
            if (takesFocus(w, this)) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }
    for (QPushButton* button : {m_next, m_finish}) {
        if (takesFocus(button, this)) {
            button->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // A page that shows nothing yet (a list still loading): the way back holds the focus meanwhile.
    for (QPushButton* button : {m_back, m_cancel}) {
        if (takesFocus(button, this)) {
            button->setFocus(Qt::TabFocusReason);
            m_standIn = button;
            return;
        }
    }
}

void ConnectWizardFrame::catchFallenFocus(QWidget* old, QWidget* now)
{
    // Moved on from the stand-in, by the user or by the page: it holds the focus no more.
    if (old && old == m_standIn)
        m_standIn = nullptr;
    if (!old || !isAncestorOf(old) || (old->isEnabled() && old->isVisibleTo(this)))
        return;
    // Qt hands the focus of a control that went away to the next stop it finds, often the scroll area
    // around the page. Once the change that took the control is done, and unless it placed the focus
    // itself, the control before it in the page takes the focus, else the page's first control.
    const QPointer<QWidget> gone = old;
    const QPointer<QWidget> fell = now;
    QMetaObject::invokeMethod(
        this,
        [this, gone, fell] {
            if (!isVisible() || QApplication::focusWidget() != fell.data())
                return;
            QWidget* page = currentPage();
            if (gone && page && page->isAncestorOf(gone))
                for (QWidget* w = gone->previousInFocusChain(); w != gone && page->isAncestorOf(w);
                     w = w->previousInFocusChain())
                    if (takesFocus(w, this)) {
                        w->setFocus(Qt::TabFocusReason);
                        return;
                    }
            focusFirstControl();
        },
        Qt::QueuedConnection);
}

void ConnectWizardFrame::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous() && !isAncestorOf(focusWidget()))
        focusFirstControl();
}

void ConnectWizardFrame::keyPressEvent(QKeyEvent* event)
{
    // The buttons are no dialog defaults, so Return in a field never steps on or saves; on a focused
    // button it presses that button, as Space does.
    if (WindowKeys::pressFocusedButton(*this, event))
        return;
    QDialog::keyPressEvent(event);
}
