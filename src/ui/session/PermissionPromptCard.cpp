#include "PermissionPromptCard.h"

#include "RemoteRequestBadge.h"

#include <agent/session/ProjectChat.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/TintedWell.h>
#include <ui/kit/ViewStyle.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDetailInset = 8;
constexpr qreal kMaxDetailLines = 10;
constexpr qreal kUnmeasuredDetailHeight = 18;

// The height that `text` takes in `font` at `width`, wrapping at word boundaries or anywhere, as the box
// lays it out.
qreal textHeight(const QString& text, const QFont& font, qreal width)
{
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setPlainText(text);
    doc.setTextWidth(width);
    return doc.size().height();
}

// The detail box: its natural height is the text's, up to ten lines; it gives way down to one line.
class DetailView : public QTextEdit {
public:
    // True when the height changed.
    bool setNaturalHeight(int height)
    {
        if (m_natural == height)
            return false;
        m_natural = height;
        return true;
    }
    QSize sizeHint() const override { return {QTextEdit::sizeHint().width(), m_natural}; }
    QSize minimumSizeHint() const override { return {QTextEdit::minimumSizeHint().width(), minimumHeight()}; }

private:
    int m_natural = 0;
};

} // namespace

PermissionPromptCard::PermissionPromptCard(ProjectChat* chat, const PermissionRequest& request, bool isActive,
                                           QWidget* parent)
    : PromptCardFrame(ViewStyle::tint(ViewStyle::TintRole::orange), parent), m_chat(chat), m_request(request)
{
    panelLayout()->setSpacing(10);
    panelLayout()->addWidget(buildHeader());
    panelLayout()->addWidget(buildDetail());
    panelLayout()->addWidget(buildButtons());

    m_denyKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_allowKeys = {new QShortcut(QKeySequence(Qt::Key_Return), this),
                   new QShortcut(QKeySequence(Qt::Key_Enter), this)};
    addAnswerKey(m_denyKey);
    for (QShortcut* key : m_allowKeys)
        addDefaultKey(key);
    setAnswerKeysActive(isActive);
    connect(m_denyKey, &QShortcut::activated, this, [this] { answer(PermissionChoice::deny); });
    for (QShortcut* key : m_allowKeys)
        connect(key, &QShortcut::activated, this, [this] { answer(PermissionChoice::allowOnce); });

    if (m_chat)
        connect(m_chat, &ProjectChat::pendingPermissionChanged, this, &PermissionPromptCard::followPending);
    refresh();
    arm();
}

QWidget* PermissionPromptCard::buildHeader()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QFont callout = ViewStyle::font(ViewStyle::FontRole::callout);
    const int iconSize = QFontMetrics(callout).height();
    layout->addWidget(
        new SymbolLabel(u"shield.lefthalf.filled"_s, ViewStyle::tint(ViewStyle::TintRole::orange), iconSize));
    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont titleFont = callout;
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    layout->addWidget(m_title, 1);
    m_badge = new RemoteRequestBadge(
        u"메신저(Slack/Telegram) 메시지에서 시작된 턴 — 승인은 이 머신에서만 가능합니다"_s);
    layout->addWidget(m_badge);
    return row;
}

QWidget* PermissionPromptCard::buildDetail()
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* labelRow = new QWidget;
    auto* labelLayout = new QHBoxLayout(labelRow);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(4);
    QFont caption2 = ViewStyle::font(ViewStyle::FontRole::caption2);
    caption2.setWeight(QFont::Medium);
    const QColor secondary = ViewStyle::tint(ViewStyle::TintRole::secondary);
    labelLayout->addWidget(new SymbolLabel(u"terminal"_s, secondary, QFontMetrics(caption2).height()));
    auto* label = new QLabel(u"실행 요청 상세"_s);
    label->setFont(caption2);
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, secondary);
    label->setPalette(labelPalette);
    labelLayout->addWidget(label);
    labelLayout->addStretch(1);
    layout->addWidget(labelRow);

    auto* well = new TintedWell(ViewStyle::TintRole::secondary, 0.08);
    auto* wellLayout = new QVBoxLayout(well);
    wellLayout->setContentsMargins(kDetailInset, kDetailInset, kDetailInset, kDetailInset);
    m_detail = new DetailView;
    m_detail->setReadOnly(true);
    m_detail->setAcceptRichText(false);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_detail->setFont(ViewStyle::font(ViewStyle::FontRole::captionMono));
    m_detail->setFrameShape(QFrame::NoFrame);
    // Selectable, but never the widget a shown window or Tab lands on.
    m_detail->setFocusPolicy(Qt::ClickFocus);
    m_detail->setLineWrapMode(QTextEdit::WidgetWidth);
    m_detail->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_detail->document()->setDocumentMargin(0);
    m_detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detail->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette clear = m_detail->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_detail->setPalette(clear);
    m_detail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_detail->installEventFilter(this);
    wellLayout->addWidget(m_detail);
    layout->addWidget(well);
    return section;
}

QWidget* PermissionPromptCard::buildButtons()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_deny = new QPushButton(u"거부"_s);
    m_deny->setToolTip(u"이번 요청을 거부합니다"_s);
    m_allowAlways = new QPushButton(u"항상 허용"_s);
    m_allowAlways->setToolTip(
        u"이 명령을 프로젝트 설정(.claude/settings.local.json)에 허용으로 저장 — 다음부터 안 묻습니다"_s);
    m_allow = new QPushButton(u"허용"_s);
    m_allow->setToolTip(u"이번 한 번 허용합니다"_s);
    m_allow->setDefault(true);
    for (QPushButton* button : {m_deny, m_allowAlways, m_allow})
        button->setAutoDefault(false);
    layout->addWidget(m_deny);
    layout->addStretch(1);
    layout->addWidget(m_allowAlways);
    layout->addWidget(m_allow);
    addStopButton(layout, m_allow);
    connect(m_deny, &QPushButton::clicked, this, [this] { answer(PermissionChoice::deny); });
    connect(m_allowAlways, &QPushButton::clicked, this, [this] { answer(PermissionChoice::allowAlways); });
    connect(m_allow, &QPushButton::clicked, this, [this] { answer(PermissionChoice::allowOnce); });
    return row;
}

void PermissionPromptCard::setRequest(const PermissionRequest& request)
{
    if (request == m_request)
        return;
    // A press that began on the old request must not complete on the new one.
    for (QPushButton* button : {m_deny, m_allowAlways, m_allow})
        button->setDown(false);
    m_request = request;
    m_answered = false;
    refresh();
    arm();
}

void PermissionPromptCard::answer(PermissionChoice choice)
{
    if (!acceptsAnswer() || !m_chat)
        return;
    // The session answers whatever is pending; answer only the request this card shows.
    const std::optional<PermissionRequest> pending = m_chat->pendingPermission();
    if (!pending || *pending != m_request)
        return;
    disableAnswers();
    m_chat->respondToPermission(choice);
}

void PermissionPromptCard::disableAnswers()
{
    m_answered = true;
    handFocusBack();
    for (QPushButton* button : {m_deny, m_allowAlways, m_allow})
        button->setEnabled(false);
}

void PermissionPromptCard::followPending()
{
    const std::optional<PermissionRequest> pending = m_chat->pendingPermission();
    if (!pending) {
        // Answered (here or elsewhere) or withdrawn: nothing is left to answer until a new request comes.
        disableAnswers();
        return;
    }
    if (*pending != m_request)
        setRequest(*pending);
}

void PermissionPromptCard::refresh()
{
    m_title->setText(m_request.displayName + u" 실행 권한이 필요합니다"_s);
    m_badge->setVisible(m_request.remote);
    m_allowAlways->setVisible(m_request.rawSuggestionsJSON.has_value());
    for (QPushButton* button : {m_deny, m_allowAlways, m_allow})
        button->setEnabled(true);
    m_detail->setPlainText(m_request.detail);
    m_detail->verticalScrollBar()->setValue(0);
    setAccessibleName(accessibilityLabel(m_request));
    fitDetail();
}

qreal PermissionPromptCard::detailBoxHeight(qreal lineHeight, qreal contentHeight)
{
    if (lineHeight > 0)
        return qMin(kMaxDetailLines * lineHeight, contentHeight > 0 ? contentHeight : lineHeight);
    return qMax(contentHeight, kUnmeasuredDetailHeight);
}

QString PermissionPromptCard::accessibilityLabel(const PermissionRequest& request)
{
    QString label = request.displayName + u" 실행 권한 요청"_s;
    if (request.remote)
        label += u", 원격 요청"_s;
    QString description = request.summary;
    for (const QString& line : request.detail.split(u'\n')) {
        if (!line.isEmpty()) {
            description = line;
            break;
        }
    }
    return label + u": "_s + description;
}

void PermissionPromptCard::fitDetail()
{
    const QFont font = m_detail->font();
    const int width = m_detail->viewport()->width() > 1 ? m_detail->viewport()->width() : 600;
    const qreal line = textHeight(u"M"_s, font, 1e6);
    const qreal content = textHeight(m_request.detail, font, width);
    const int frame = 2 * m_detail->frameWidth();
    const int natural = qCeil(detailBoxHeight(line, content)) + frame;
    // However short the pane, the box keeps one line of the command in sight and scrolls the rest.
    const int least = qMin(natural, qCeil(line) + frame);
    if (m_detail->minimumHeight() != least || m_detail->maximumHeight() != natural) {
        m_detail->setMinimumHeight(least);
        m_detail->setMaximumHeight(natural);
    }
    if (static_cast<DetailView*>(m_detail)->setNaturalHeight(natural)) {
        // Every box between the detail and the card takes the new height in this pass, so the pane's layout
        // gives the card its new height on its next pass rather than one box a pass later.
        for (QWidget* box = m_detail; box && box != this; box = box->parentWidget())
            box->updateGeometry();
        updateGeometry();
    }
}

int PermissionPromptCard::shrinkableHeight() const
{
    return qMax(0, m_detail->maximumHeight() - m_detail->minimumHeight());
}

bool PermissionPromptCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_detail && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        fitDetail();
    return PromptCardFrame::eventFilter(watched, event);
}
