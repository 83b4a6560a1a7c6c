/*
 * Builds the settings pane of one messenger and keeps it in step with the bridge. The constructor
 * lays out the parts once and then calls refresh(), which reads the bridge again and decides what
 * is shown and which buttons can be pressed. Bridge signals, the advanced toggle and the saving
 * flag lead back to that same method, so no handler sets visibility of the action buttons by
 * itself. What differs between Slack and Telegram comes in through the texts and functions of
 * m_content. Button handlers call those functions with the bridge.
 */
#include "MessengerSettingsPane.h"

#include "MessengerTokenRow.h"
#include "ui/kit/MessengerViewParts.h"

#include <runtime/MessengerBridge.h>
#include <ui/kit/ScrollingForm.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Tint = ViewStyle::TintRole;
namespace Parts = MessengerViewParts;

// The bridge is kept as a raw pointer and read at each refresh, so it must outlive the pane's use
// of it. The content is moved into m_content, so the body must read the member: the parameter is
// spent by then.
MessengerSettingsPane::MessengerSettingsPane(MessengerBridge* bridge, Content content, QWidget* parent)
    : QScrollArea(parent), m_bridge(bridge), m_content(std::move(content))
{
    // The body follows the viewport's width, so long texts wrap; with the horizontal bar off there
    // would be no other way to reach what runs past the edge.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A stop on the keyboard's road, for scrolling the pane by keys.
    setAccessibleName((m_content.platform == MessengerPlatform::slack ? u"Slack"_s : u"Telegram"_s) +
                      u" 설정"_s);
    ScrollingForm::scrollPastFields(this);
    auto* body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 4, 0, 4);
    m_column->setSpacing(14);
    m_column->setAlignment(Qt::AlignTop);
    // The card is a pure view of its values: refresh() makes a new one in this host on each change.
    m_headerHost = new QWidget(body);
    // The host keeps the card's place at the top of the column while the cards inside it come and
    // go.
    auto* hostLayout = new QVBoxLayout(m_headerHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_headerHost);
    m_problem = new QLabel(body);
    m_problem->setObjectName(u"linkProblem"_s);
    // Without this QLabel guesses the format, and a message that looks like HTML would be drawn as
    // rich text.
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem->setFont(ViewStyle::font(ViewStyle::FontRole::callout));
    // HexArgb writes the alpha into the colour as #AARRGGBB; plain name() would drop it and the
    // faint background would turn solid.
    m_problem->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 8px; padding: 8px; }"_s.arg(
        ViewStyle::tint(Tint::orange).name(QColor::HexArgb),
        ViewStyle::tint(Tint::orange, 0.08).name(QColor::HexArgb)));
    m_column->addWidget(m_problem);
    // A path is outside text: shown as plain text, wrapped anywhere so a long one is never clipped.
    m_sources = new QLabel(body);
    m_sources->setTextFormat(Qt::PlainText);
    m_sources->setWordWrap(true);
    m_sources->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    m_sources->setStyleSheet(
        u"QLabel { color: %1; }"_s.arg(ViewStyle::tint(Tint::secondary).name(QColor::HexArgb)));
    m_column->addWidget(m_sources);
    m_callout = wizardCallout();
    m_column->addWidget(m_callout);
    // This also fills m_rows, one row per token, which refresh() and the save handler walk.
    m_column->addWidget(advancedSection());
    m_actionRow = actions();
    m_column->addWidget(m_actionRow);
    m_column->addStretch(1);
    // The body already has its layout here, as QScrollArea needs; the scroll area owns the body
    // from now on.
    setWidget(body);

    // Both messengers' signals are joined whichever one this pane shows, because the default badge
    // depends on both being connected. The list deduces a single member pointer type, so a signal
    // with other parameters needs a connect of its own.
    for (auto signal :
         {&MessengerBridge::slackConnectedChanged, &MessengerBridge::slackDisabledChanged,
          &MessengerBridge::slackBotTokenSetChanged, &MessengerBridge::slackAppTokenSetChanged,
          &MessengerBridge::telegramConnectedChanged, &MessengerBridge::telegramDisabledChanged,
          &MessengerBridge::telegramBotTokenSetChanged, &MessengerBridge::preferredMessengerChanged,
          &MessengerBridge::slackLinkChanged, &MessengerBridge::telegramLinkChanged,
          &MessengerBridge::slackRetryAtChanged, &MessengerBridge::telegramRetryAtChanged})
        connect(bridge, signal, this, &MessengerSettingsPane::refresh);
    // Must come last: refresh() uses the callout, the token rows and the action buttons without
    // checking that they exist. It also makes the first card, as no signal has fired yet.
    refresh();
}

// One missing token is enough: with two tokens of which one is stored this returns true. An empty
// token list returns false.
bool MessengerSettingsPane::needsSetup() const
{
    for (const Token& token : m_content.tokens)
        if (!token.isSet(*m_bridge))
            return true;
    return false;
}

// Makes the box with the wizard's start button. It has no parent until the constructor adds it to
// the column, and refresh() shows it while needsSetup() holds.
QWidget* MessengerSettingsPane::wizardCallout()
{
    auto* frame = new QFrame;
    frame->setObjectName(u"wizardCallout"_s);
    // The object name limits the style to this frame. QLabel is a QFrame too, so a bare QFrame
    // rule would also paint a background behind the labels inside.
    frame->setStyleSheet(u"QFrame#wizardCallout { background: %1; border-radius: 8px; }"_s.arg(
        ViewStyle::tint(Tint::accent, 0.08).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new SymbolLabel(m_content.calloutSymbol, ViewStyle::tint(Tint::accent),
                                   QFontMetrics(Parts::title2()).height(), frame));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QFont first = ViewStyle::font(ViewStyle::FontRole::callout);
    first.setWeight(QFont::DemiBold);
    column->addWidget(Parts::text(u"처음이신가요? 연결 마법사"_s, first, Tint::primary, frame));
    column->addWidget(Parts::text(m_content.calloutLine, ViewStyle::font(ViewStyle::FontRole::caption),
                                  Tint::secondary, frame));
    row->addLayout(column, 1);
    m_start = Parts::button(u"시작"_s, {}, true, frame);
    // One wizard at a time: a click while m_wizard still points to a dialog does nothing.
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_wizard)
            return;
        QDialog* wizard = m_content.makeWizard(m_bridge, this);
        // The dialog deletes itself on closing, which turns the QPointer m_wizard null, and the
        // start button works again.
        wizard->setAttribute(Qt::WA_DeleteOnClose);
        m_wizard = wizard;
        // open() returns at once, so the pane goes on receiving bridge signals while the wizard is
        // up.
        wizard->open();
    });
    row->addWidget(m_start);
    return frame;
}

// Builds the foldable part with the hand-typed tokens. The rows are made in the order of
// m_content.tokens, and that order must stay: refresh() and save() match a row to its token by
// position.
QWidget* MessengerSettingsPane::advancedSection()
{
    auto* frame = new QFrame;
    frame->setObjectName(u"advanced"_s);
    frame->setStyleSheet(u"QFrame#advanced { background: %1; border-radius: 8px; }"_s.arg(
        ViewStyle::tint(Tint::secondary, 0.06).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    m_advancedToggle = new QToolButton(frame);
    m_advancedToggle->setText(u"고급 · 수동 토큰 입력 (secrets.env 저장)"_s);
    m_advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_advancedToggle->setArrowType(Qt::RightArrow);
    m_advancedToggle->setCheckable(true);
    m_advancedToggle->setAutoRaise(true);
    m_advancedToggle->setCursor(Qt::PointingHandCursor);
    m_advancedToggle->setFont(ViewStyle::font(ViewStyle::FontRole::callout));
    m_advancedToggle->setStyleSheet(u"QToolButton { border: none; color: %1; }"_s.arg(
        ViewStyle::tint(Tint::secondary).name(QColor::HexArgb)));
    connect(m_advancedToggle, &QToolButton::toggled, this, &MessengerSettingsPane::setShowAdvanced);
    column->addWidget(m_advancedToggle);

    m_advancedBody = new QWidget(frame);
    auto* inner = new QVBoxLayout(m_advancedBody);
    inner->setContentsMargins(0, 6, 0, 0);
    inner->setSpacing(8);
    for (const Token& token : m_content.tokens) {
        auto* row = new MessengerTokenRow(token.rowLabel, m_advancedBody);
        m_rows.append(row);
        inner->addWidget(row);
    }
    inner->addWidget(Parts::markdown(m_content.hint, ViewStyle::font(ViewStyle::FontRole::caption),
                                     Tint::secondary, m_advancedBody));
    // Hidden directly and not through setShowAdvanced(), which would call refresh() before the
    // action buttons are made. It agrees with m_showAdvanced, which starts false.
    m_advancedBody->setVisible(false);
    column->addWidget(m_advancedBody);
    return frame;
}

// Makes the buttons of all the action rows side by side in one box; refresh() then shows the group
// that fits the state. Clear stands behind the stretch at the far end and is visible whenever the
// box is.
QWidget* MessengerSettingsPane::actions()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    m_save = Parts::button(u"저장 & 연결"_s, u"arrow.triangle.2.circlepath"_s, true, box);
    m_connect = Parts::button(u"Connect"_s, u"wifi"_s, true, box);
    m_reconnect = Parts::button(u"Reconnect"_s, u"arrow.clockwise"_s, false, box);
    m_disconnect = Parts::button(u"Disconnect"_s, u"wifi.slash"_s, false, box);
    m_clear = Parts::button(m_content.clearLabel, u"trash"_s, false, box);
    // The style sheet's colour reaches the text but not the icon, so the icon is made again in
    // red.
    m_clear->setIcon(SymbolIcon::icon(u"trash"_s, ViewStyle::tint(Tint::red)));
    m_clear->setStyleSheet(u"QPushButton { color: %1; }"_s.arg(ViewStyle::tint(Tint::red).name()));
    row->addWidget(m_save);
    row->addWidget(m_connect);
    row->addWidget(m_reconnect);
    row->addWidget(m_disconnect);
    row->addStretch(1);
    row->addWidget(m_clear);

    // `saving` brackets each operation so the competing buttons are off for its whole run: a save lasts
    // until its tokens are written.
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Set before save() is called, so a result told during the call still finds the flag up
        // and can take it down.
        setSaving(true);
        // An empty field is passed as absent, not as an empty token. With "abc" in the first row
        // and nothing in the second the list is "abc", nullopt; it keeps its length so positions
        // still match the tokens.
        QList<std::optional<QString>> typed;
        for (MessengerTokenRow* row : std::as_const(m_rows))
            typed.append(row->value().isEmpty() ? std::nullopt : std::optional<QString>(row->value()));
        // A save that did not reach the file keeps what was typed, so it can be tried again.
        const bool taken = m_content.save(*m_bridge, typed, [pane = QPointer(this)](bool saved) {
            // The result may arrive after the pane was closed. The guarded pointer is null then,
            // where a captured `this` would dangle.
            if (!pane)
                return;
            if (saved)
                for (MessengerTokenRow* row : std::as_const(pane->m_rows))
                    row->clearValue();
            pane->setSaving(false);
        });
        // A save refused at once tells no result, so the flag has to come down here or the buttons
        // would stay off.
        if (!taken)
            setSaving(false);
    });
    // Connecting means taking the off switch away. Bridge signals that arrive during the call
    // refresh the pane with the buttons still off; the last setSaving(false) turns them on again.
    connect(m_connect, &QPushButton::clicked, this, [this] {
        setSaving(true);
        m_content.setDisabled(*m_bridge, false);
        setSaving(false);
    });
    // The same switch in the other direction. Text typed in the token rows is left as it is.
    connect(m_disconnect, &QPushButton::clicked, this, [this] {
        setSaving(true);
        m_content.setDisabled(*m_bridge, true);
        setSaving(false);
    });
    connect(m_reconnect, &QPushButton::clicked, this, [this] {
        setSaving(true);
        m_content.reconnect(*m_bridge);
        setSaving(false);
    });
    // No refresh is asked for here; the new state reaches the pane through the bridge's change
    // signals.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_content.clear(*m_bridge); });
    return box;
}

// Reached from the toggle button and from outside callers, and brings the flag, the arrow, the
// body and the action row into the same state.
void MessengerSettingsPane::setShowAdvanced(bool show)
{
    m_showAdvanced = show;
    // setChecked() emits toggled, which calls this method again. Called with true while unchecked,
    // the inner call finds the button already checked and goes no deeper; after a user's click the
    // test is false at once.
    if (m_advancedToggle->isChecked() != show)
        m_advancedToggle->setChecked(show);
    m_advancedToggle->setArrowType(show ? Qt::DownArrow : Qt::RightArrow);
    m_advancedBody->setVisible(show);
    refresh();
}

// A plain flag, not a counter: the first false ends the state, however many times true was set.
// The refresh passes it on to the buttons and the save label.
void MessengerSettingsPane::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

// Works out the whole pane from the bridge's current values and the two flags, keeping no earlier
// result, so it may be called at any time after construction and as often as needed.
void MessengerSettingsPane::refresh()
{
    const MessengerBridge& r = *m_bridge;
    const bool slack = m_content.platform == MessengerPlatform::slack;
    const MessengerBridge::MessengerLink link = slack ? r.slackLink() : r.telegramLink();
    const std::optional<QString> problem = slack ? r.slackProblem() : r.telegramProblem();
    // An adapter that runs but whose link is not up (yet, or again) is offered Reconnect and Disconnect
    // like a connected one; a refused token, Connect again.
    const bool connected = m_content.connected(r) || link == MessengerBridge::MessengerLink::connecting ||
                           link == MessengerBridge::MessengerLink::retrying;
    // The order decides: the connected function wins over the link value. Being switched off is
    // not part of this choice and goes to the card as a value of its own.
    const MessengerIdentityHeader::Link shown =
        m_content.connected(r)                               ? MessengerIdentityHeader::Link::connected
        : link == MessengerBridge::MessengerLink::connecting ? MessengerIdentityHeader::Link::connecting
        : link == MessengerBridge::MessengerLink::retrying   ? MessengerIdentityHeader::Link::retrying
        : link == MessengerBridge::MessengerLink::refused    ? MessengerIdentityHeader::Link::refused
                                                             : MessengerIdentityHeader::Link::notConnected;
    // With a single messenger connected there is nothing to choose between, so no default is
    // marked, even on the preferred one.
    const bool bothConnected = r.slackConnected() && r.telegramConnected();
    const bool isDefault = bothConnected && r.preferredMessenger() == m_content.platform;
    QList<MessengerIdentityHeader::TokenChip> chips;
    for (const Token& token : m_content.tokens)
        chips.append({token.chipLabel, token.isSet(r), r.tokenRefused(token.secretKey)});
    auto* header = new MessengerIdentityHeader(m_content.platform, shown, m_content.disabled(r), isDefault,
                                               chips, slack ? r.slackRetryAt() : r.telegramRetryAt());
    // Deleting the old card takes it out of the layout.
    delete m_header;
    // The card is made without a parent and gets one here. Shown before this, it would open as a
    // window of its own.
    m_headerHost->layout()->addWidget(header);
    header->show();
    // The card is replaced at each refresh, so a pointer taken from header() must not be kept
    // across one.
    m_header = header;

    QList<std::pair<QString, std::optional<QString>>> sources;
    for (const Token& token : m_content.tokens)
        sources.append({token.chipLabel, r.secretSource(token.secretKey)});
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
    const QString sourcesText = tokenSourcesText(sources);
    m_sources->setText(sourcesText);
    // The zero-width breaks only let long paths wrap: the tip and a screen reader get the paths as written.
    const QString sourcesPlain = QString(sourcesText).remove(QChar(0x200B));
    m_sources->setToolTip(sourcesPlain);
    m_sources->setAccessibleName(sourcesPlain);
    m_sources->setVisible(!sourcesText.isEmpty());

    const bool setup = needsSetup();
    m_callout->setVisible(setup);
    // One index serves both lists because advancedSection() made one row per token in the same
    // order.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setCurrentlySet(m_content.tokens[i].isSet(r),
                                   r.tokenRefused(m_content.tokens[i].secretKey));

    // Row A while the manual entry is open, none while a token is missing, else B or C.
    const bool rowA = m_showAdvanced;
    // At most one row holds. With the manual entry closed and the tokens stored, a link that is
    // retrying counts as connected and gives B; a refused one, unless the connected function says
    // otherwise, gives C.
    const bool rowB = !rowA && !setup && connected;
    const bool rowC = !rowA && !setup && !connected;
    m_actionRow->setVisible(rowA || rowB || rowC);
    m_save->setVisible(rowA);
    m_reconnect->setVisible(rowB);
    m_disconnect->setVisible(rowB);
    m_connect->setVisible(rowC);
    for (QPushButton* b : {m_save, m_connect, m_reconnect, m_disconnect})
        b->setEnabled(!m_saving);
    m_save->setText(Parts::buttonLabel(m_saving ? u"저장 중…"_s : u"저장 & 연결"_s));
}

// Gives one line per token whose path is known and skips the rest, so without known paths the
// result is empty and refresh() hides the label. For the path "/a/b" a zero-width space follows
// both slashes. The path is copied first because replace() changes its string in place.
QString
MessengerSettingsPane::tokenSourcesText(const QList<std::pair<QString, std::optional<QString>>>& sources)
{
    QStringList lines;
    for (const auto& [label, path] : sources)
        if (path)
            // Zero-width spaces after each slash let a long path wrap between its folders.
            lines.append(label + u" 토큰 출처: "_s + QString(*path).replace(u"/"_s, u"/\u200B"_s));
    return lines.join(u'\n');
}
