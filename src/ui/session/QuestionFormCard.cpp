/*
 * Turns a request for decisions into a scrolling form of option rows and free-text fields, and
 * hands the answers to the chat session. Each new request goes through rebuild(), which makes one
 * block and one empty answer per question. Clicks and typing write to those answers, and the rows'
 * marks and the submit button are then set from them. Submitting and skipping both end in send(),
 * which checks that the card may answer and that the session still waits for this very request. In
 * the other direction the session's signal brings in the next request or closes the card. The
 * list's height follows its content and gives way when the pane is short.
 */
#include "QuestionFormCard.h"

#include "RemoteRequestBadge.h"

#include <agent/session/ProjectChat.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/TintedWell.h>
#include <ui/kit/ViewStyle.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The label has no parent until a layout takes it in. An invalid colour, the default, leaves the
// palette alone.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color = {})
{
    auto* label = new QLabel;
    // Question texts, headers and option labels come from the agent: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setText(text);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

// One option: the whole row is the button, a radio button where one option is chosen and a check box where
// several may be; its symbol shows the choice.
template <class Base> class OptionRow : public Base {
public:
    // `onReturnOnPick`: Return on the row once it is picked.
    OptionRow(const QuestionRequest::Option& option, bool multiSelect, std::function<void()> onReturnOnPick)
        : m_multiSelect(multiSelect), m_onReturnOnPick(std::move(onReturnOnPick))
    {
        this->setCheckable(true);
        // One pick among radio buttons (and spoken as such); what is picked is still the card's to decide.
        this->setAutoExclusive(!multiSelect);
        this->setFocusPolicy(Qt::TabFocus);
        this->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The labels inside would inherit the button's Button role and draw in ButtonText over their tint.
        this->setBackgroundRole(QPalette::Window);
        this->setForegroundRole(QPalette::WindowText);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 1, 2, 1);
        layout->setSpacing(8);
        // One text line high, so the symbol, aligned to the top, stands beside the first line of a
        // label that wraps.
        const int side = this->fontMetrics().height();
        m_symbol = new SymbolLabel(symbolName(), tint(), side);
        layout->addWidget(m_symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(plainLabel(option.label, this->font()));
        if (option.description)
            texts->addWidget(plainLabel(*option.description, ViewStyle::font(ViewStyle::FontRole::caption),
                                        ViewStyle::tint(ViewStyle::TintRole::secondary)));
        layout->addLayout(texts, 1);
        this->setAccessibleName(option.description ? option.label + u", "_s + *option.description
                                                   : option.label);
    }

    // The card calls this through showChoice() once its answers have changed; a click alone leaves
    // the row as it was, because nextCheckState() does nothing. The symbol and tint are read from
    // isChecked(), so they must be set after it.
    void setSelected(bool selected)
    {
        // The picked radio button of a group refuses to be unchecked; a second click does clear the pick.
        const bool exclusive = this->autoExclusive();
        // With exclusivity off, checking this row does not uncheck its siblings either;
        // refreshRows() sets every row of the question itself.
        this->setAutoExclusive(false);
        this->setChecked(selected);
        this->setAutoExclusive(exclusive);
        m_symbol->setSymbol(symbolName());
        m_symbol->setTint(tint());
    }

    // The row's own content, not the style's indicator and text.
    QSize sizeHint() const override { return this->layout()->totalSizeHint(); }
    QSize minimumSizeHint() const override { return this->layout()->totalMinimumSize(); }

protected:
    // The card decides what a click selects; the button only reports it.
    void nextCheckState() override {}
    // Radio buttons and check boxes normally take clicks on their indicator and text only; here
    // any point of the row counts, its labels and empty space included.
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }

    // Return reaches the row because the card's default keys are disabled while one of its buttons
    // has the focus, and the frame's event filter leaves checkable buttons alone. Keys with a
    // modifier other than the keypad's go to the base class. The arrows are settled here so that
    // they move the focus without picking anything.
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            Base::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return picks the option and never drops one already picked; on a picked one it is the
            // card's Return, which submits once every question is answered. A held key does neither twice.
            if (!event->isAutoRepeat()) {
                if (!this->isChecked())
                    this->click();
                else if (m_onReturnOnPick)
                    m_onReturnOnPick();
            }
            event->accept();
            return;
        case Qt::Key_Space:
            // A picked radio button stays picked; a check box toggles.
            if (!m_multiSelect && this->isChecked()) {
                // Accepted before the base class sees it, the press never puts the button down, so
                // letting go of Space makes no click that would clear the pick.
                event->accept();
                return;
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_Left:
            stepFocus(-1);
            event->accept();
            return;
        case Qt::Key_Down:
        case Qt::Key_Right:
            stepFocus(+1);
            event->accept();
            return;
        default:
            break;
        }
        Base::keyPressEvent(event);
    }

    // The base class is not called: the symbol and labels are child widgets that paint themselves,
    // which leaves the focus ring. The half-pixel inset puts the 1 px line on whole pixels.
    void paintEvent(QPaintEvent*) override
    {
        if (!this->hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ring = ViewStyle::tint(ViewStyle::TintRole::accent);
        ring.setAlphaF(0.5);
        p.setPen(QPen(ring, 1));
        p.drawRoundedRect(QRectF(this->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }

private:
    // The arrows move among the options of this question only.
    void stepFocus(int by)
    {
        // The rows become direct children of the question's block when its layout takes them, in
        // the order of the options. There is no wrapping: with three rows, Down on index 2 gives
        // 3, which is out of range, and the focus stays.
        const QList<QAbstractButton*> options =
            this->parentWidget()->template findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
        const qsizetype at = options.indexOf(this) + by;
        if (at >= 0 && at < options.size())
            options[at]->setFocus(Qt::TabFocusReason);
    }

    QString symbolName() const
    {
        if (this->isChecked())
            return m_multiSelect ? u"checkmark.square.fill"_s : u"largecircle.fill.circle"_s;
        return m_multiSelect ? u"square"_s : u"circle"_s;
    }

    QColor tint() const
    {
        return ViewStyle::tint(this->isChecked() ? ViewStyle::TintRole::accent
                                                 : ViewStyle::TintRole::secondary);
    }

    bool m_multiSelect;
    // Called for Return on a row that is already picked; it may be empty.
    std::function<void()> m_onReturnOnPick;
    SymbolLabel* m_symbol;
};

// The two row types share no base that has setSelected(), and a template class cannot carry
// Q_OBJECT, so the type is found with dynamic_cast.
void showChoice(QAbstractButton* row, bool selected)
{
    if (auto* radio = dynamic_cast<OptionRow<QRadioButton>*>(row))
        radio->setSelected(selected);
    else if (auto* check = dynamic_cast<OptionRow<QCheckBox>*>(row))
        check->setSelected(selected);
}

// A scroll area whose natural height is its content's, so the card can offer it in full.
class FittedScrollArea : public QScrollArea {
public:
    // Must be set before the area is first measured: the size hints call it without a test, and
    // calling an empty std::function throws.
    std::function<int()> contentHeight;

    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), contentHeight()}; }
    // A list shorter than kMinimumListHeight asks for its own height and no more, so a small form
    // gets no empty space.
    QSize minimumSizeHint() const override
    {
        return {QScrollArea::minimumSizeHint().width(),
                qMin(contentHeight(), int(QuestionFormCard::kMinimumListHeight))};
    }
};

} // namespace

QuestionFormCard::QuestionFormCard(ProjectChat* chat, const QuestionRequest& request, bool isActive,
                                   QWidget* parent)
    : PromptCardFrame(ViewStyle::tint(ViewStyle::TintRole::accent), parent), m_chat(chat), m_request(request)
{
    panelLayout()->setSpacing(12);
    m_header = buildHeader();
    panelLayout()->addWidget(m_header);

    auto* list = new FittedScrollArea;
    list->contentHeight = [this] { return listContentHeight(); };
    m_list = list;
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->viewport()->setAutoFillBackground(false);
    // The options and fields inside are the stops; the list scrolls to whichever has the focus.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_listContent = new QWidget;
    m_listLayout = new QVBoxLayout(m_listContent);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(12);
    m_list->setWidget(m_listContent);
    // Taking the widget turned its background on; the card's own ground shows through.
    m_listContent->setAutoFillBackground(false);
    // These two filters drive fitList(): the list's resize changes where texts wrap, and the
    // content's layout request tells that its height may have changed.
    m_list->installEventFilter(this);
    m_listContent->installEventFilter(this);
    panelLayout()->addWidget(m_list);
    panelLayout()->addWidget(buildButtons());

    // Qt tells the main Return from the keypad's Enter, so each needs a shortcut. Skipping has no
    // shortcut here; it takes its button.
    m_submitKeys = {new QShortcut(QKeySequence(Qt::Key_Return), this),
                    new QShortcut(QKeySequence(Qt::Key_Enter), this)};
    for (QShortcut* key : m_submitKeys) {
        addDefaultKey(key);
        connect(key, &QShortcut::activated, this, &QuestionFormCard::submit);
    }
    setAnswerKeysActive(isActive);
    if (m_chat)
        connect(m_chat, &ProjectChat::pendingQuestionChanged, this, &QuestionFormCard::followPending);
    // Comes after the header, the list and the buttons are built, since it writes to all of them.
    // Arming follows, so the first request also waits out the double-click interval.
    rebuild();
    arm();
}

QWidget* QuestionFormCard::buildHeader()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QFont callout = ViewStyle::font(ViewStyle::FontRole::callout);
    layout->addWidget(new SymbolLabel(u"questionmark.bubble"_s, ViewStyle::tint(ViewStyle::TintRole::accent),
                                      QFontMetrics(callout).height()));
    callout.setWeight(QFont::DemiBold);
    // Left empty here; rebuild() sets the text and the badge's visibility for each request. The
    // title wraps, so the header's height depends on its width, which chromeHeight() takes into
    // account.
    m_title = plainLabel({}, callout);
    layout->addWidget(m_title, 1);
    m_badge = new RemoteRequestBadge(u"메신저에서 시작된 턴 — 답은 이 머신에서만 만듭니다"_s);
    layout->addWidget(m_badge);
    return row;
}

QWidget* QuestionFormCard::buildButtons()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_skip = new QPushButton(u"답 없이 진행"_s);
    m_skip->setToolTip(u"답하지 않고 진행합니다 — 에이전트에 '선택 안 함'으로 전달(세션이 멈추지 않게)"_s);
    m_submit = new QPushButton(u"제출"_s);
    m_submit->setToolTip(u"선택한 답을 에이전트에 전달"_s);
    m_submit->setDefault(true);
    // In a dialog an auto-default button takes over the default when it gets the focus; with this
    // off, submit remains the default.
    for (QPushButton* button : {m_skip, m_submit})
        button->setAutoDefault(false);
    layout->addWidget(m_skip);
    layout->addStretch(1);
    layout->addWidget(m_submit);
    addStopButton(layout, m_submit);
    connect(m_skip, &QPushButton::clicked, this, &QuestionFormCard::skip);
    connect(m_submit, &QPushButton::clicked, this, &QuestionFormCard::submit);
    return row;
}

// The index ties the block to its answer: the row and field handlers capture it and write to
// m_answers at that position. The caller must therefore append the blocks in question order and
// put each widget into the list, which then owns it.
QuestionFormCard::Block QuestionFormCard::buildBlock(qsizetype index,
                                                     const QuestionRequest::Question& question)
{
    Block block;
    block.widget = new TintedWell(ViewStyle::TintRole::secondary, 0.06);
    auto* layout = new QVBoxLayout(block.widget);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    const QColor secondary = ViewStyle::tint(ViewStyle::TintRole::secondary);
    if (!question.header.isEmpty()) {
        QFont caption = ViewStyle::font(ViewStyle::FontRole::caption);
        caption.setWeight(QFont::DemiBold);
        layout->addWidget(plainLabel(question.header, caption, secondary));
    }
    QFont callout = ViewStyle::font(ViewStyle::FontRole::callout);
    callout.setWeight(QFont::Medium);
    block.question = plainLabel(question.question, callout);
    layout->addWidget(block.question);
    if (question.multiSelect)
        layout->addWidget(plainLabel(u"여러 개 선택 가능"_s, ViewStyle::font(ViewStyle::FontRole::caption2),
                                     ViewStyle::tint(ViewStyle::TintRole::tertiary)));
    auto* options = new QVBoxLayout;
    options->setSpacing(3);
    for (const QuestionRequest::Option& option : question.options) {
        const auto submitOnReturn = [this] { submit(); };
        QAbstractButton* row =
            question.multiSelect
                ? static_cast<QAbstractButton*>(new OptionRow<QCheckBox>(option, true, submitOnReturn))
                : new OptionRow<QRadioButton>(option, false, submitOnReturn);
        // Lets the card's event filter see the row get the focus and scroll it into view; the text
        // field below is watched for the same reason.
        row->installEventFilter(this);
        // The label is copied into the handler, because the option belongs to m_request, which a
        // later request replaces.
        connect(row, &QAbstractButton::clicked, this,
                [this, index, label = option.label] { toggle(index, label); });
        options->addWidget(row);
        block.rows << row;
    }
    layout->addLayout(options);
    block.other = new QLineEdit;
    block.other->installEventFilter(this);
    block.other->setPlaceholderText(u"직접 입력 (Other)"_s);
    block.other->setFont(ViewStyle::font(ViewStyle::FontRole::callout));
    block.other->setAccessibleName((question.header.isEmpty() ? question.question : question.header) +
                                   u" 직접 입력"_s);
    // Typed text stands beside the picked options; neither clears the other. A line edit is not a
    // button, so the card's Return stays live in it and submits.
    connect(block.other, &QLineEdit::textChanged, this, [this, index](const QString& text) {
        if (index < m_answers.size())
            m_answers[index].other = text;
        refreshSubmit();
    });
    layout->addWidget(block.other);
    return block;
}

void QuestionFormCard::rebuild()
{
    // A keyboard user inside the old form is not left on whatever follows it; nor put on an option of the
    // new one, where a held Return would pick.
    if (m_listContent->isAncestorOf(QApplication::focusWidget()))
        handFocusBack();
    for (const Block& block : std::as_const(m_blocks)) {
        // Hidden at once, because deleteLater() waits for the event loop. Deleting directly would
        // be wrong when the next request arrives while a row is still handling the Return that
        // submitted: that row would be destroyed during its own key handler.
        m_listLayout->removeWidget(block.widget);
        block.widget->hide();
        block.widget->deleteLater();
    }
    m_blocks.clear();
    // One answer per question, addressed by position, whatever ids the request carries.
    m_answers = QList<QuestionAnswer>(m_request.questions.size());
    for (qsizetype i = 0; i < m_request.questions.size(); ++i) {
        m_blocks << buildBlock(i, m_request.questions[i]);
        m_listLayout->addWidget(m_blocks.last().widget);
    }
    m_title->setText(title(m_request));
    m_badge->setVisible(m_request.remote);
    m_skip->setEnabled(true);
    refreshSubmit();
    fitList();
    orderTabStops();
}

// An equal request changes nothing, so a repeated signal keeps the picks and the typed text. For a
// new one, m_request and m_answered must be set before rebuild(), which reads both.
void QuestionFormCard::setRequest(const QuestionRequest& request)
{
    if (request == m_request)
        return;
    // A mouse press begun on the old request is let go, so that releasing it does not click for
    // the new one.
    for (QPushButton* button : {m_skip, m_submit})
        button->setDown(false);
    m_request = request;
    m_answered = false;
    rebuild();
    arm();
}

// Picked labels first, then the trimmed text: picks A and B with " c " give A, B, c. A field
// holding only spaces adds nothing, so with no pick the question counts as unanswered. submit()
// uses this as a test and sends the answers as they were entered.
QStringList QuestionFormCard::effectiveAnswer(const QuestionAnswer& answer)
{
    QStringList out = answer.selected;
    const QString other = answer.other.trimmed();
    if (!other.isEmpty())
        out << other;
    return out;
}

QString QuestionFormCard::title(const QuestionRequest& request)
{
    if (request.questions.size() < 2)
        return u"에이전트가 결정을 물었습니다"_s;
    return u"에이전트가 %1가지를 물었습니다"_s.arg(request.questions.size());
}

bool QuestionFormCard::allAnswered() const
{
    // Without this, a request with no questions would pass the loop below and count as answered.
    // Such a request can only be skipped.
    if (m_answers.isEmpty())
        return false;
    for (qsizetype i = 0; i < qMin(m_answers.size(), m_request.questions.size()); ++i)
        if (effectiveAnswer(m_answers[i]).isEmpty())
            return false;
    return true;
}

// The one place where a click becomes a choice; after an answer it does nothing, though the rows
// stay enabled.
void QuestionFormCard::toggle(qsizetype index, const QString& label)
{
    if (index < 0 || index >= m_answers.size() || m_answered)
        return;
    QStringList& selected = m_answers[index].selected;
    // With one choice allowed, A picked and B clicked gives B, and B clicked again gives none.
    // With several, a click adds the label at the end or removes it, so the answer keeps the order
    // of the clicks: B, A, then B again leaves A.
    if (!m_request.questions[index].multiSelect)
        selected = selected == QStringList{label} ? QStringList() : QStringList{label};
    else if (const qsizetype at = selected.indexOf(label); at >= 0)
        selected.removeAt(at);
    else
        selected << label;
    refreshRows(index);
    refreshSubmit();
}

// Sets every row, not just the clicked one, because a new single choice must also clear the old
// one. Rows and options pair up by position, as buildBlock() adds one row per option. The caller
// checks the index.
void QuestionFormCard::refreshRows(qsizetype index)
{
    const QStringList& selected = m_answers[index].selected;
    const QList<QuestionRequest::Option>& options = m_request.questions[index].options;
    for (qsizetype i = 0; i < m_blocks[index].rows.size(); ++i)
        showChoice(m_blocks[index].rows[i], selected.contains(options[i].label));
}

void QuestionFormCard::refreshSubmit()
{
    m_submit->setEnabled(!m_answered && allAnswered());
}

void QuestionFormCard::submit()
{
    // Tested again here because the shortcuts and a Return on a picked row arrive without passing
    // through the button, whose disabled state does not stop them.
    if (allAnswered())
        send(m_answers);
}

void QuestionFormCard::skip()
{
    // Sends one empty answer per question, whatever has been picked or typed, so the session gets
    // the same number of answers as from submit().
    send(QList<QuestionAnswer>(m_request.questions.size()));
}

void QuestionFormCard::send(const QList<QuestionAnswer>& answers)
{
    if (!acceptsAnswer() || !m_chat)
        return;
    // The session answers whatever question is pending; answer only the one this card shows.
    const std::optional<QuestionRequest> pending = m_chat->pendingQuestion();
    if (!pending || *pending != m_request)
        return;
    // Must come before the response: if the session announces the next question during that call,
    // setRequest() opens the card again, and disabling it afterwards would lock the new question.
    disableAnswers();
    m_chat->respondToQuestion(answers);
}

void QuestionFormCard::disableAnswers()
{
    m_answered = true;
    // The focus leaves before the buttons are disabled; disabling a focused button would make Qt
    // pass the focus on to the next control in the window.
    handFocusBack();
    m_skip->setEnabled(false);
    m_submit->setEnabled(false);
}

// With nothing pending, the card closes even if the answer did not come from it. The request
// already shown is left alone, and a different one replaces it.
void QuestionFormCard::followPending()
{
    const std::optional<QuestionRequest> pending = m_chat->pendingQuestion();
    if (!pending) {
        disableAnswers();
        return;
    }
    if (*pending != m_request)
        setRequest(*pending);
}

// This and the two lookups below return an empty list or null for an index out of range. What they
// return lasts until the next rebuild().
QList<QAbstractButton*> QuestionFormCard::optionRows(qsizetype index) const
{
    return index >= 0 && index < m_blocks.size() ? m_blocks[index].rows : QList<QAbstractButton*>();
}

QLineEdit* QuestionFormCard::otherField(qsizetype index) const
{
    return index >= 0 && index < m_blocks.size() ? m_blocks[index].other : nullptr;
}

QWidget* QuestionFormCard::questionBlock(qsizetype index) const
{
    return index >= 0 && index < m_blocks.size() ? m_blocks[index].widget : nullptr;
}

// The viewport's width already leaves out a scroll bar, but it means something only once the list
// is on screen. Until then the width is worked out from the panel less its 12 px margins on both
// sides: a card 808 wide has a panel of 760 and a list of 736.
int QuestionFormCard::listWidth() const
{
    const int viewport = m_list->viewport()->width();
    return viewport > 1 && m_list->isVisible() ? viewport : qMax(1, panelWidth() - 24);
}

int QuestionFormCard::listContentHeight() const
{
    if (m_blocks.isEmpty())
        return 0;
    const int width = listWidth();
    // Wrapped labels make the height depend on the width; -1 stands for a layout without that
    // dependence, whose plain size hint is used instead.
    const int height = m_listLayout->hasHeightForWidth() ? m_listLayout->totalHeightForWidth(width) : -1;
    return height >= 0 ? height : m_listLayout->totalSizeHint().height();
}

// The part of the list that can scroll out of sight. With 500 of content and a minimum of 120 set
// by fitList(), the frame may make the card 380 shorter than its natural height.
int QuestionFormCard::shrinkableHeight() const
{
    return qMax(0, listContentHeight() - m_list->minimumHeight());
}

void QuestionFormCard::roomChanged()
{
    fitList();
}

// The card's height without the list. With buttons 30 high it is 4 + 12 + 12 + 30 + 12 = 70; a
// title 20 high adds itself and one more gap of 12, giving 102.
int QuestionFormCard::chromeHeight(bool withTitle) const
{
    const QMargins margins = panelLayout()->contentsMargins();
    const int spacing = panelLayout()->spacing();
    // The submit button's parent is the row made by buildButtons(), so this measures the whole
    // row.
    const int buttons = m_submit->parentWidget()->minimumSizeHint().height();
    int height = kBottomMargin + margins.top() + margins.bottom() + buttons + spacing;
    if (withTitle) {
        const int inner = qMax(1, panelWidth() - margins.left() - margins.right());
        height += (m_header->hasHeightForWidth() ? m_header->heightForWidth(inner)
                                                 : m_header->sizeHint().height()) +
                  spacing;
    }
    return height;
}

int QuestionFormCard::leastHeight() const
{
    const int content = listContentHeight();
    int least = qMin(content, int(kMinimumListHeight));
    if (!m_blocks.isEmpty()) {
        // The first question's block down to its question text: what is asked stays in sight.
        // Measured as if the list scrolled: the answer must not change with the scroll bar it brings.
        const auto* layout = static_cast<QVBoxLayout*>(m_blocks.first().widget->layout());
        const QMargins margins = layout->contentsMargins();
        const int width = qMax(1, panelWidth() - 24 - m_list->verticalScrollBar()->sizeHint().width() -
                                      margins.left() - margins.right());
        // Adds up the block's rows until the question text is included. With a header 16 high and
        // a question 20 high that is 10 + 16 + 6 + 20 = 52. Empty items take neither height nor
        // gap.
        int y = margins.top();
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->isEmpty())
                continue;
            y += item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
            if (item->widget() == m_blocks.first().question)
                break;
            y += layout->spacing();
        }
        // The block can only lower the figure: a very long question still asks for no more than
        // kMinimumListHeight.
        least = qMin(least, y);
    }
    return chromeHeight(true) + least;
}

// Besides returning the minimum, this shows or hides the title. With a chrome of 102 with the
// title and 70 without, a room of 150 keeps the title and leaves the list up to 48; a room of 90
// hides it and leaves up to 20; a room of 60 leaves 0.
int QuestionFormCard::listMinimumHeight(int contentHeight)
{
    const int least = qMin(contentHeight, int(kMinimumListHeight));
    if (room() < 0)
        return least;
    // In a pane too short for the shortest list beside the title and the buttons, the list scrolls in what
    // is left; the title goes only when not even it fits beside the buttons. The buttons never give way.
    const bool titleFits = room() >= chromeHeight(true);
    // isHidden() tells the header's own state, whereas isVisible() would also be false while the
    // card itself is not shown. The call is made only on a change, to avoid needless layout
    // passes.
    if (m_header->isHidden() == titleFits)
        m_header->setVisible(titleFits);
    return qBound(0, room() - chromeHeight(titleFits), least);
}

// Caps the list at its content's height, so spare room never stretches it, and lets it shrink to
// the minimum. That minimum cannot exceed the cap, being bounded by the content's height.
void QuestionFormCard::fitList()
{
    const int height = listContentHeight();
    const int minimum = listMinimumHeight(height);
    // Setting the limits can resize the list, which calls this again through the event filter; the
    // comparison lets that end once the values settle.
    if (m_list->maximumHeight() != height || m_list->minimumHeight() != minimum) {
        m_list->setMinimumHeight(minimum);
        m_list->setMaximumHeight(height);
    }
    // Needed even when the limits stay the same, as the layout keeps the size hints it asked for
    // earlier.
    m_list->updateGeometry();
}

bool QuestionFormCard::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_list && event->type() == QEvent::Resize) ||
        (watched == m_listContent && event->type() == QEvent::LayoutRequest))
        fitList();
    if (event->type() == QEvent::FocusIn && m_listContent->isAncestorOf(qobject_cast<QWidget*>(watched)))
        m_list->ensureWidgetVisible(static_cast<QWidget*>(watched));
    // The frame's filter must still see the event: it handles Return on the card's push buttons,
    // the composer's keys and the panel's layout requests.
    return PromptCardFrame::eventFilter(watched, event);
}
