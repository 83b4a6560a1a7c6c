/*
 * Builds the four pages of the Telegram connect sheet and redraws them from the model. The token
 * typed on the second page and the request to capture the user's id on the third go to the model;
 * its changed signal leads to refresh(), which updates the widgets and moves the frame to the
 * model's step. The last page repeats what the earlier ones found out, the bot's name and the
 * allowed user. All pages must exist before the first refresh(), because it writes to their
 * widgets unchecked.
 */
#include "TelegramConnectWizardView.h"

#include "ValidationLabel.h"
#include "ui/kit/MessengerViewParts.h"
#include "ui/kit/UnopenedNote.h"

#include <messenger/telegram/TelegramOnboarding.h>
#include <ui/kit/Spinner.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <platform/ExternalOpen.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Tint = ViewStyle::TintRole;
namespace Parts = MessengerViewParts;

namespace {

using Parts::callout;
using Parts::caption;
using Parts::divider;
using Parts::stack;

} // namespace

// The pages are added in the order of the titles, which must also be the order of the model's
// steps, since refresh() passes the step on as a page number.
TelegramConnectWizardView::TelegramConnectWizardView(MessengerBridge* bridge, QWidget* parent)
    : ConnectWizardFrame({u"봇 만들기"_s, u"Bot Token"_s, u"본인 식별"_s, u"완료"_s}, parent),
      m_model(new TelegramConnectWizardModel(bridge, this)),
      m_openLink([](const QUrl& url) { return ExternalOpen::open(url); })
{
    setWindowTitle(u"Telegram 연결 마법사"_s);
    addPage(createBotStep());
    addPage(botTokenStep());
    addPage(identifyStep());
    addPage(doneStep());
    connect(m_model, &TelegramConnectWizardModel::changed, this, &TelegramConnectWizardView::refresh);
    connect(this, &ConnectWizardFrame::backRequested, m_model, &TelegramConnectWizardModel::goBack);
    connect(this, &ConnectWizardFrame::nextRequested, m_model, &TelegramConnectWizardModel::goNext);
    connect(this, &ConnectWizardFrame::finishRequested, this, &TelegramConnectWizardView::finish);
    // Comes last because it uses widgets created by the page builders, and it is needed because no
    // change has been signalled yet: it hides the spinner and the lines that have nothing to show.
    refresh();
}

QWidget* TelegramConnectWizardView::createBotStep()
{
    auto* page = new QWidget;
    QVBoxLayout* column = stack(page, 12);
    column->addWidget(
        Parts::stepTitle(u"봇 만들기"_s, u"@BotFather로 봇 하나를 만들고 토큰을 받습니다. (~1분)"_s, page));
    column->addWidget(
        Parts::markdown(u"1. Telegram에서 @BotFather 와 대화를 엽니다 (아래 버튼).\n"
                        u"2. `/newbot` 를 보냅니다 → 봇 이름과 사용자명(@…_bot으로 끝나야 함)을 정합니다.\n"
                        u"3. BotFather가 주는 **HTTP API 토큰**(`"_s +
                            tokenShapeExample +
                            u"` 형태)을 복사합니다.\n"
                            u"4. 다음 단계에 그 토큰을 붙여넣어 검증하세요."_s,
                        callout(), Tint::secondary, page));
    QPushButton* open = Parts::button(u"@BotFather 열기"_s, u"arrow.up.forward.app"_s, true, page);
    open->setObjectName(u"openBotFather"_s);
    // In a dialog a push button is an auto-default one, which Enter can press. Turned off here so
    // that Enter does not open the link.
    open->setAutoDefault(false);
    // As the Slack wizard does: with no browser or Telegram app to take the link, the user is told so and
    // given it to copy.
    auto* unopened = new UnopenedNote(UnopenedNote::page(), page);
    connect(open, &QPushButton::clicked, this, [this, unopened] {
        const QUrl url = TelegramOnboarding::botFatherURL();
        // The opener is tested first, as calling an empty one would throw; without one the link
        // counts as not opened. The note is given the same address in its encoded form.
        unopened->follow(url.toString(QUrl::FullyEncoded), m_openLink && m_openLink(url));
    });
    auto* row = new QHBoxLayout;
    row->addWidget(open);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(unopened);
    column->addWidget(Parts::text(u"Telegram 데스크톱/모바일 앱이 설치돼 있어야 링크가 열립니다."_s,
                                  caption(), Tint::secondary, page));
    return page;
}

QWidget* TelegramConnectWizardView::botTokenStep()
{
    auto* page = new QWidget;
    QVBoxLayout* column = stack(page, 12);
    column->addWidget(Parts::stepTitle(
        u"Bot Token 붙여넣기"_s, u"@BotFather가 준 HTTP API 토큰 (`"_s + tokenShapeExample + u"`)"_s, page));
    // The three parts are kept because refresh() enables the check button and shows the validation
    // result on the label.
    const TokenEntry token = addTokenEntry(page, column, u"botToken"_s, u"Bot Token"_s, tokenShapeExample);
    m_tokenField = token.field;
    m_check = token.check;
    m_validation = token.outcome;
    // Only edits by the user are passed on; textEdited stays silent when code sets the text.
    connect(m_tokenField, &QLineEdit::textEdited, m_model, &TelegramConnectWizardModel::setBotToken);
    connect(m_check, &QPushButton::clicked, m_model, &TelegramConnectWizardModel::validateBot);
    return page;
}

// The capture button only starts the request. The outcome comes back through the model's changed
// signal, and refresh() then shows either the captured account or the error under the button.
QWidget* TelegramConnectWizardView::identifyStep()
{
    auto* page = new QWidget;
    QVBoxLayout* column = stack(page, 12);
    column->addWidget(
        Parts::stepTitle(u"본인 식별"_s, u"이 ID의 DM에서만 원격 입력이 허용됩니다 (fail-closed)."_s, page));
    column->addWidget(
        Parts::text(u"Telegram에서 방금 만든 봇(@…_bot)을 열어 아무 메시지나 한 번 보내세요 (예: hi).\n"
                    u"그런 다음 아래 ‘내 ID 가져오기’를 누르면 그 메시지의 보낸 사람(=본인) ID를 잡아\n"
                    u"화이트리스트에 등록합니다. 이 ID의 DM에서만 원격 입력이 허용됩니다(fail-closed)."_s,
                    callout(), Tint::secondary, page));
    auto* row = new QHBoxLayout;
    m_capture = Parts::button(u"내 ID 가져오기"_s, u"person.crop.circle.badge.checkmark"_s, true, page);
    m_capture->setObjectName(u"capture"_s);
    // As with the link button, Enter in the dialog must not start a capture by accident.
    m_capture->setAutoDefault(false);
    connect(m_capture, &QPushButton::clicked, m_model, &TelegramConnectWizardModel::captureSelfId);
    m_captureSpinner = new Spinner(page);
    m_capturedLine =
        Parts::symbolText(u"checkmark.seal.fill"_s, Tint::green, {}, caption(), Tint::green, false, page);
    // Found by object name, so it depends on symbolText() calling its label "text"; refresh()
    // writes to it without a null check.
    m_capturedText = m_capturedLine->findChild<QLabel*>(u"text"_s);
    row->addWidget(m_captureSpinner);
    row->addWidget(m_capture);
    row->addStretch(1);
    column->addLayout(row);
    // On a line of its own, the page's whole width: beside the button a wrapping label is squeezed into a
    // narrow column.
    column->addWidget(m_capturedLine);
    m_captureError = Parts::text({}, caption(), Tint::orange, page);
    m_captureError->setObjectName(u"captureError"_s);
    column->addWidget(m_captureError);
    return page;
}

// The bot and user lines are created without text. refresh() shows each one only once the model
// has the data for it, so a missing value leaves no half-filled line.
QWidget* TelegramConnectWizardView::doneStep()
{
    auto* page = new QWidget;
    QVBoxLayout* column = stack(page, 10);
    column->addWidget(Parts::stepTitle(
        u"저장하고 연결"_s, u"토큰은 secrets.env(0600)에 저장되고 곧바로 연결을 시도합니다."_s, page));
    m_botLine = Parts::symbolText(u"paperplane"_s, Tint::primary, {}, callout(), Tint::primary, false, page);
    m_botText = m_botLine->findChild<QLabel*>(u"text"_s);
    column->addWidget(m_botLine);
    m_allowedLine =
        Parts::symbolText(u"checkmark.shield"_s, Tint::primary, {}, callout(), Tint::primary, false, page);
    m_allowedText = m_allowedLine->findChild<QLabel*>(u"text"_s);
    column->addWidget(m_allowedLine);
    column->addWidget(divider(page));
    column->addWidget(Parts::symbolText(
        u"bubble.left.and.bubble.right"_s, Tint::secondary,
        u"연결 후 Telegram에서 **봇과의 DM**을 열고 `!start <alias>`로 세션을 시작하거나, 알림 "
        u"메시지에 **답장(reply)**하면 그 세션에 입력됩니다."_s,
        caption(), Tint::secondary, true, page));
    column->addWidget(
        Parts::symbolText(u"exclamationmark.triangle"_s, Tint::secondary,
                          u"`secrets.env`에 `TELEGRAM_BOT_TOKEN`이 있으면 그 값이 우선합니다(앱이 그 파일을 "
                          u"덮어쓰지 않음)."_s,
                          caption(), Tint::secondary, true, page));
    return page;
}

// Sets the widgets from the model's current state on each change, so it can be repeated freely.
// Optional values are read only after a check that they are present.
void TelegramConnectWizardView::refresh()
{
    const TelegramConnectWizardModel& m = *m_model;
    m_check->setEnabled(m.canValidateBot());
    m_validation->setValidation(m.botValidation());

    // Disabled while a capture runs, so the button cannot start a second one. The spinner beside
    // it is visible for the same period.
    m_capture->setEnabled(!m.capturing());
    m_captureSpinner->setVisible(m.capturing());
    m_capture->setText(m.capturing() ? u"가져오는 중…"_s : u"내 ID 가져오기"_s);
    // The icon is removed during the capture and has to be made again afterwards, as the button
    // does not remember the one it was built with.
    m_capture->setIcon(m.capturing()
                           ? QIcon()
                           : SymbolIcon::icon(u"person.crop.circle.badge.checkmark"_s, QColor(Qt::white)));
    // Both parts are required because both are dereferenced below. With the label "Kim" and the id
    // "42" this page shows "Kim (id 42)", and the last page shows the same pair as the allowed
    // user.
    const bool captured = m.capturedLabel() && m.capturedUserId();
    m_capturedLine->setVisible(captured);
    if (captured)
        m_capturedText->setText(*m.capturedLabel() + u" (id "_s + *m.capturedUserId() + u")"_s);
    m_captureError->setVisible(m.captureError().has_value());
    m_captureError->setText(m.captureError().value_or(QString()));

    // Two checks, as the bot's details can be present without a username; the line is then hidden
    // instead of ending in a bare @.
    const bool named = m.botInfo() && m.botInfo()->username;
    m_botLine->setVisible(named);
    if (named)
        m_botText->setText(u"봇: @"_s + *m.botInfo()->username);
    m_allowedLine->setVisible(captured);
    if (captured)
        m_allowedText->setText(u"허용 사용자: "_s + *m.capturedLabel() + u" (id "_s + *m.capturedUserId() +
                               u") · DM 전용"_s);

    // Depends on the step values counting from 0 in page order. The frame also learns here whether
    // the user may go on and whether finishing is under way.
    showStep(static_cast<int>(m.step()), m.canAdvance(), m.finishing());
}

void TelegramConnectWizardView::finish()
{
    m_model->finish();
    accept();
}
