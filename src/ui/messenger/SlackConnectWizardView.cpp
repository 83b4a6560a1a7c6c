/*
 * Builds the five pages of the Slack connect sheet and keeps them in line with the model. Mode
 * choices, typed tokens and picked people go into the model; it answers with its changed signal,
 * and refresh() redraws the widgets from its state. refresh() also moves the frame to the model's
 * step, and when that step differs from the last one shown, stepShown() sets the focus and starts
 * or ends the load of the people list. The page builders must run before the first refresh(),
 * which writes to widgets they store in members.
 */
#include "SlackConnectWizardView.h"

#include "PickerSection.h"
#include "ValidationLabel.h"
#include "ui/kit/MessengerViewParts.h"
#include "ui/kit/UnopenedNote.h"

#include <core/text/OneLine.h>
#include <messenger/slack/SlackOnboarding.h>
#include <ui/kit/RowButton.h>
#include <ui/kit/Spinner.h>
#include <ui/kit/ViewStyle.h>

#include <platform/ExternalOpen.h>

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Mode = SlackConnectWizardModel::Mode;
using Step = SlackConnectWizardModel::Step;
using Tint = ViewStyle::TintRole;
namespace Parts = MessengerViewParts;

namespace {

using Parts::callout;
using Parts::caption;
using Parts::divider;
using Parts::stack;

// These prefixes are only put into instructions and placeholders. The view does not test typed
// text against them; it goes to the model as entered.
const QString kBotPrefix = u"xoxb-"_s;
const QString kAppPrefix = u"xapp-"_s;

// Needs a running QGuiApplication, which owns the clipboard; the pointer must not be deleted here.
void putOnPasteboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// Picks the subtitle by position: findChildren() lists the labels in child order, so index 1 is
// the second one. With fewer than two labels value() gives null, and refresh() writes to the
// result unchecked, so stepTitle() has to make the subtitle label even when its text is empty, as
// the two token steps pass it.
QLabel* subtitleOf(QWidget* title)
{
    return title->findChildren<QLabel*>().value(1);
}

} // namespace

// The order of the addPage() calls is the order of the step titles above and also of the model's
// Step values, since refresh() hands the step to the frame as a plain number. A page added or
// moved here needs the same change in the titles and in the enum.
SlackConnectWizardView::SlackConnectWizardView(MessengerBridge* bridge, QWidget* parent)
    : ConnectWizardFrame({u"앱 만들기"_s, u"Bot Token"_s, u"App Token"_s, u"허용 대상"_s, u"완료"_s}, parent),
      m_model(new SlackConnectWizardModel(bridge, this)),
      m_openLink([](const QUrl& url) { return ExternalOpen::open(url); })
{
    setWindowTitle(u"Slack 연결 마법사"_s);
    addPage(createAppStep());
    addPage(botTokenStep());
    addPage(appTokenStep());
    // The list of people grows with the sheet: on a small screen it still shows as many rows as fit.
    addPage(whitelistStep(), true);
    addPage(doneStep());
    // One signal covers every model change, so refresh() reads the whole state again instead of
    // being told what changed.
    connect(m_model, &SlackConnectWizardModel::changed, this, &SlackConnectWizardView::refresh);
    connect(this, &ConnectWizardFrame::backRequested, m_model, &SlackConnectWizardModel::goBack);
    connect(this, &ConnectWizardFrame::nextRequested, m_model, &SlackConnectWizardModel::goNext);
    // The finish button goes through finish() to the model, and the dialog is accepted only by the
    // model's own finished signal.
    connect(this, &ConnectWizardFrame::finishRequested, this, &SlackConnectWizardView::finish);
    connect(m_model, &SlackConnectWizardModel::finished, this, &QDialog::accept);
    // Last, because it dereferences labels, fields and rows from each of the pages built above; it
    // also gives the sheet its first state before any change is signalled.
    refresh();
}

// Serves three places: the target of the site button, that button's caption (the host part alone)
// and the first instruction in the request to an administrator.
QUrl SlackConnectWizardView::appListURL()
{
    return QUrl(QString::fromLatin1(SlackOnboarding::kAppSite) + u"/apps"_s);
}

// Ends just before the manifest, so the caller must append it. The prefixes and the address come
// from the same constants and function the pages use, which keeps the copied instructions in
// agreement with the screen.
QString SlackConnectWizardView::adminRequestText()
{
    const QStringList lines{
        u"[Vorn Slack 앱 발급 요청]"_s,
        QString(),
        u"로컬 Claude 원격 제어 도구 Vorn을 쓰려는데 워크스페이스에 앱을 직접 만들 권한이 없어 요청드립니다."_s,
        QString(),
        u"⚠️ 중요: Vorn은 Socket Mode라 **사용자마다 전용 앱 1개**가 필요합니다. 앱 하나를 여러 명이"_s,
        u"공유하면 Slack이 이벤트를 임의의 연결로 분배해 메시지가 엉뚱한 사람에게 가거나 유실됩니다."_s,
        u"그러니 **제 전용 앱**으로 만들어 주세요."_s,
        QString(),
        u"부탁:"_s,
        u"1) "_s + appListURL().toString() + u" → Create New App → From a manifest → 워크스페이스 선택 →"_s,
        u"   아래 매니페스트 붙여넣기 → Create"_s,
        u"2) Install to Workspace 로 설치 → Bot User OAuth Token ("_s + kBotPrefix + u"…) 발급"_s,
        u"3) Basic Information → App-Level Tokens → Generate (scope: connections:write) →"_s,
        u"   App-Level Token ("_s + kAppPrefix + u"…) 발급"_s,
        u"4) 두 토큰("_s + kBotPrefix + u"…, "_s + kAppPrefix + u"…)을 저에게 안전하게 전달"_s,
        QString(),
        u"— 매니페스트 —"_s,
    };
    // Each line gets its own line break, the last one included, so a manifest appended to the
    // result starts on a fresh line below its heading.
    QString text;
    for (const QString& line : lines)
        text += line + u'\n';
    return text;
}

// Both guides are built at once and stay on the page; choosing a mode only changes which one
// refresh() shows. Until a mode is chosen, the hint stands in their place.
QWidget* SlackConnectWizardView::createAppStep()
{
    auto* page = new QWidget;
    QVBoxLayout* column = stack(page, 12);
    column->addWidget(
        Parts::stepTitle(u"연결 방식 선택"_s, u"워크스페이스에 앱을 직접 만들 수 있나요?"_s, page));
    auto* modes = new QHBoxLayout;
    modes->setSpacing(8);
    modes->addWidget(modeButton(Mode::selfCreate, u"직접 앱 만들기"_s, u"내가 앱을 만들 수 있음"_s), 1);
    modes->addWidget(
        modeButton(Mode::adminProvided, u"관리자 토큰 사용"_s, u"앱 생성 권한 없음 — 토큰을 받음"_s), 1);
    // The mode buttons were made without a parent. They get one when this row joins the page's
    // layout, and from then on the page deletes them.
    column->addLayout(modes);
    m_noModeHint = Parts::text(u"앱 생성 권한이 없는 조직이면 ‘관리자 토큰 사용’을 선택하세요."_s, callout(),
                               Tint::secondary, page);
    column->addWidget(m_noModeHint);
    m_selfGuide = selfCreateGuide();
    m_adminGuide = adminProvidedGuide();
    column->addWidget(m_selfGuide);
    column->addWidget(m_adminGuide);
    return page;
}

// Makes one of the two choice cards. The card does not mark itself as selected: a click sets the
// mode in the model, and the redraw that follows colours the frames kept in m_modeFrames.
QWidget* SlackConnectWizardView::modeButton(Mode mode, const QString& title, const QString& subtitle)
{
    auto* button = new RowButton;
    auto* frame = new QFrame(button);
    // The name is what the style sheet in refresh() selects on. QLabel derives from QFrame, so a
    // rule for QFrame alone would also put the background and border on the two labels inside.
    frame->setObjectName(u"modeFrame"_s);
    QVBoxLayout* column = stack(frame, 3);
    column->setContentsMargins(10, 10, 10, 10);
    QFont titleFont = callout();
    titleFont.setWeight(QFont::DemiBold);
    column->addWidget(Parts::text(title, titleFont, Tint::primary, frame));
    column->addWidget(Parts::text(subtitle, caption(), Tint::secondary, frame));
    button->row()->setContentsMargins(0, 0, 0, 0);
    button->row()->addWidget(frame);
    // The wording sits in child labels, so the button is given the title as its name for screen
    // readers.
    button->setAccessibleName(title);
    connect(button, &RowButton::clicked, m_model, [this, mode] { m_model->setMode(mode); });
    // Pairs each frame with its mode for the recolouring in refresh(). The pointer is not an
    // owning one; the frame belongs to the button.
    m_modeFrames.append({mode, frame});
    return button;
}

// The create and site buttons share one note, placed under the button row, which is told after
// each attempt whether the page opened.
QWidget* SlackConnectWizardView::selfCreateGuide()
{
    auto* guide = new QWidget;
    QVBoxLayout* column = stack(guide, 10);
    column->addWidget(Parts::text(u"스코프·이벤트·Socket Mode가 미리 채워집니다. (~30초)"_s, callout(),
                                  Tint::secondary, guide));
    column->addWidget(
        Parts::markdown(u"1. 아래 버튼으로 Slack을 엽니다 → **Create New App → From a manifest** → "
                        u"워크스페이스 선택 → 매니페스트 붙여넣기 → Create.\n"
                        u"2. **Install to Workspace**로 봇을 설치하면 Bot Token이 발급됩니다."_s,
                        callout(), Tint::secondary, guide));
    auto* buttons = new QHBoxLayout;
    QPushButton* create = Parts::button(u"매니페스트로 앱 만들기"_s, u"arrow.up.forward.app"_s, true, guide);
    QPushButton* copy = Parts::button(u"매니페스트 복사"_s, u"doc.on.doc"_s, false, guide);
    QPushButton* site = Parts::button(appListURL().host(), u"safari"_s, false, guide);
    create->setObjectName(u"createApp"_s);
    copy->setObjectName(u"copyManifest"_s);
    site->setObjectName(u"openAppSite"_s);
    auto* note = new UnopenedNote(UnopenedNote::page(), guide);
    // The address is optional: without one the click opens nothing and leaves the note as it was.
    connect(create, &QPushButton::clicked, this, [this, note] {
        if (const std::optional<QUrl> url = SlackOnboarding::createAppURL())
            openPage(*url, note);
    });
    // The manifest is produced at the click, not when the page is built.
    connect(copy, &QPushButton::clicked, this, [] { putOnPasteboard(SlackOnboarding::manifestJSON()); });
    connect(site, &QPushButton::clicked, this, [this, note] { openPage(appListURL(), note); });
    buttons->addWidget(create);
    buttons->addWidget(copy);
    buttons->addWidget(site);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addWidget(note);
    column->addWidget(
        Parts::text(u"프리필이 안 되면 ‘매니페스트 복사’ 후 From a manifest 화면에 붙여넣으세요."_s,
                    caption(), Tint::tertiary, guide));
    return guide;
}

// Shown in place of the self-create guide when the tokens come from an administrator. It opens no
// page, so it needs no note for a link that failed.
QWidget* SlackConnectWizardView::adminProvidedGuide()
{
    auto* guide = new QWidget;
    QVBoxLayout* column = stack(guide, 10);
    column->addWidget(Parts::markdown(
        u"관리자에게 **본인 전용** 앱을 요청해 두 토큰을 받으세요. 앱 하나를 여러 명이 공유하면 "
        u"Slack이 이벤트를 임의 연결로 분배해 동작하지 않습니다(전용 앱 필수)."_s,
        callout(), Tint::secondary, guide));
    // The bundled icon set has no numbered circles; the circled digit stands in for them.
    column->addWidget(
        Parts::markdown(u"① Bot Token `"_s + kBotPrefix + u"…`"_s, callout(), Tint::primary, guide));
    column->addWidget(
        Parts::markdown(u"② App-Level Token `"_s + kAppPrefix + u"…` (scope `connections:write`)"_s,
                        callout(), Tint::primary, guide));
    QPushButton* copy =
        Parts::button(u"관리자에게 보낼 요청문 복사 (매니페스트 포함)"_s, u"doc.on.doc"_s, true, guide);
    copy->setObjectName(u"copyAdminRequest"_s);
    // Puts the instructions and the manifest on the clipboard as one text, so a single paste gives
    // the administrator both.
    connect(copy, &QPushButton::clicked, this,
            [] { putOnPasteboard(adminRequestText() + SlackOnboarding::manifestJSON()); });
    auto* row = new QHBoxLayout;
    row->addWidget(copy);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(Parts::text(u"받은 두 토큰을 다음 단계에 붙여넣어 검증하면 됩니다."_s, caption(),
                                  Tint::tertiary, guide));
    return guide;
}

// The title starts with an empty subtitle because the wording depends on the chosen mode, which
// the user can still change by going back; refresh() fills it in.
QWidget* SlackConnectWizardView::botTokenStep()
{
    auto* page = new QWidget;
    QVBoxLayout* column = stack(page, 12);
    QWidget* title = Parts::stepTitle(u"Bot Token 붙여넣기"_s, {}, page);
    m_botSubtitle = subtitleOf(title);
    column->addWidget(title);
    // The entry's parts are kept in members because refresh() later enables the check button and
    // shows the outcome of the validation.
    const TokenEntry bot = addTokenEntry(page, column, u"botToken"_s, u"Bot Token"_s, kBotPrefix + u"…"_s);
    m_botField = bot.field;
    m_botCheck = bot.check;
    m_botLabel = bot.outcome;
    // textEdited fires for the user's edits but not for setText(), so text set by code would not
    // reach the model through this connection.
    connect(m_botField, &QLineEdit::textEdited, m_model, &SlackConnectWizardModel::setBotToken);
    connect(m_botCheck, &QPushButton::clicked, m_model, &SlackConnectWizardModel::validateBot);
    return page;
}

// Laid out like the bot token step, with an extra block about making the token by hand, which does
// not concern a user who was given one.
QWidget* SlackConnectWizardView::appTokenStep()
{
    auto* page = new QWidget;
    QVBoxLayout* column = stack(page, 12);
    QWidget* title = Parts::stepTitle(u"App-Level Token 붙여넣기"_s, {}, page);
    m_appSubtitle = subtitleOf(title);
    column->addWidget(title);
    // A container of its own lets refresh() hide the explanation, the help link and its note
    // together in administrator mode.
    m_manifestNote = new QWidget(page);
    QVBoxLayout* note = stack(m_manifestNote, 12);
    note->addWidget(Parts::text(u"매니페스트로는 App-Level Token이 생성되지 않아 이 단계만 수동입니다."_s,
                                caption(), Tint::secondary, m_manifestNote));
    QPushButton* help =
        Parts::button(u"토큰 종류 안내 열기"_s, u"questionmark.circle"_s, false, m_manifestNote);
    help->setObjectName(u"tokenHelp"_s);
    help->setFlat(true);
    help->setStyleSheet(u"QPushButton { border: none; color: %1; text-align: left; }"_s.arg(
        ViewStyle::tint(Tint::accent).name()));
    auto* unopened = new UnopenedNote(UnopenedNote::page(), m_manifestNote);
    connect(help, &QPushButton::clicked, this,
            [this, unopened] { openPage(SlackOnboarding::appLevelTokenHelpURL(), unopened); });
    auto* helpRow = new QHBoxLayout;
    helpRow->addWidget(help);
    helpRow->addStretch(1);
    note->addLayout(helpRow);
    note->addWidget(unopened);
    column->addWidget(m_manifestNote);
    const TokenEntry app =
        addTokenEntry(page, column, u"appToken"_s, u"App-Level Token"_s, kAppPrefix + u"…"_s);
    m_appField = app.field;
    m_appCheck = app.check;
    m_appLabel = app.outcome;
    connect(m_appField, &QLineEdit::textEdited, m_model, &SlackConnectWizardModel::setAppToken);
    connect(m_appCheck, &QPushButton::clicked, m_model, &SlackConnectWizardModel::validateApp);
    return page;
}

// Stacks four alternatives: the loading row, the error row, the empty box and the picker. They are
// all created here, and refresh() makes exactly one of them visible at a time.
QWidget* SlackConnectWizardView::whitelistStep()
{
    auto* page = new QWidget;
    QVBoxLayout* column = stack(page, 12);
    // Clears the layout's alignment. An aligned layout keeps to its size hint, and the picker
    // below could then not grow into the spare height.
    column->setAlignment(Qt::Alignment());
    column->addWidget(Parts::stepTitle(
        u"본인 계정 선택"_s,
        u"선택한 유저의 DM만 원격 입력이 허용됩니다 (fail-closed). DM 전용이라 채널은 고를 필요 없습니다."_s,
        page));

    m_loadingRow = new QWidget(page);
    auto* loading = new QHBoxLayout(m_loadingRow);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->addWidget(new Spinner(m_loadingRow));
    loading->addWidget(Parts::text(u"사용자 목록 불러오는 중…"_s, callout(), Tint::primary, m_loadingRow), 1);
    column->addWidget(m_loadingRow);

    m_errorRow = new QWidget(page);
    auto* error = new QHBoxLayout(m_errorRow);
    error->setContentsMargins(0, 0, 0, 0);
    QWidget* errorLabel = Parts::symbolText(u"exclamationmark.triangle.fill"_s, Tint::orange, {}, callout(),
                                            Tint::orange, false, m_errorRow);
    // The label is found by its object name. symbolText() must keep naming it "text", or this is
    // null and refresh() fails when it writes the message.
    m_errorText = errorLabel->findChild<QLabel*>(u"text"_s);
    QPushButton* retry = Parts::button(u"다시 시도"_s, {}, false, m_errorRow);
    // A load the user asked for is not tied to the step. With the flag cleared, stepShown() leaves
    // it running when the user moves to another page.
    connect(retry, &QPushButton::clicked, this, [this] {
        m_loadOfStep = false;
        m_model->loadLists();
    });
    error->addWidget(errorLabel, 1);
    error->addWidget(retry);
    column->addWidget(m_errorRow);

    m_emptyBox = new QWidget(page);
    QVBoxLayout* empty = stack(m_emptyBox, 8);
    empty->addWidget(Parts::symbolText(u"tray"_s, Tint::secondary, u"사용자 목록이 비어 있습니다."_s,
                                       callout(), Tint::secondary, false, m_emptyBox));
    empty->addWidget(Parts::text(u"봇이 설치된 워크스페이스가 맞는지 확인하고 다시 불러오세요."_s, caption(),
                                 Tint::tertiary, m_emptyBox));
    QPushButton* reload = Parts::button(u"다시 불러오기"_s, {}, false, m_emptyBox);
    // Same rule as for the retry button: this load goes on even if the user leaves the step.
    connect(reload, &QPushButton::clicked, this, [this] {
        m_loadOfStep = false;
        m_model->loadLists();
    });
    auto* reloadRow = new QHBoxLayout;
    reloadRow->addWidget(reload);
    reloadRow->addStretch(1);
    empty->addLayout(reloadRow);
    column->addWidget(m_emptyBox);

    m_picker = new PickerSection(u"본인 계정 (보통 1명)"_s, page);
    // The picker reports only an id, so the new state is the opposite of what the model holds. If
    // "U1" is selected, contains() is true and the call becomes setUserSelected("U1", false); the
    // next toggle selects it again.
    connect(m_picker, &PickerSection::toggled, m_model, [this](const QString& id) {
        m_model->setUserSelected(id, !m_model->selectedUserIds().contains(id));
    });
    // The stretch factor of 1 gives the picker the spare height while it is visible. A hidden
    // widget takes no part in the layout, so the other states are not pushed down by it.
    column->addWidget(m_picker, 1);
    // Without the list (loading, an error, nobody found) the step's lines stay at the top.
    column->addStretch(0);
    return page;
}

// The workspace and the number of allowed people are not known when the page is built, so their
// lines start empty and refresh() writes them.
QWidget* SlackConnectWizardView::doneStep()
{
    auto* page = new QWidget;
    QVBoxLayout* column = stack(page, 10);
    column->addWidget(Parts::stepTitle(
        u"저장하고 연결"_s, u"토큰은 secrets.env(0600)에 저장되고 곧바로 연결을 시도합니다."_s, page));
    m_workspaceLine =
        Parts::symbolText(u"building.2"_s, Tint::primary, {}, callout(), Tint::primary, false, page);
    m_workspaceText = m_workspaceLine->findChild<QLabel*>(u"text"_s);
    column->addWidget(m_workspaceLine);
    QWidget* allowed =
        Parts::symbolText(u"checkmark.shield"_s, Tint::primary, {}, callout(), Tint::primary, false, page);
    m_allowedText = allowed->findChild<QLabel*>(u"text"_s);
    column->addWidget(allowed);
    column->addWidget(divider(page));
    column->addWidget(Parts::symbolText(
        u"bubble.left.and.bubble.right"_s, Tint::secondary,
        u"연결 후 Slack에서 **봇과의 DM**을 열고 `!start <alias>`로 세션을 시작하거나, 알림 "
        u"스레드에 그대로 답장하세요. (채널 초대 불필요)"_s,
        caption(), Tint::secondary, true, page));
    column->addWidget(Parts::symbolText(
        u"exclamationmark.triangle"_s, Tint::secondary,
        u"`secrets.env`에 토큰이 있으면 그 값이 우선합니다(앱이 그 파일을 덮어쓰지 않음). 마법사 "
        u"입력이 안 먹으면 그 파일을 확인하세요."_s,
        caption(), Tint::secondary, true, page));
    return page;
}

// Runs for each change in the model and may run many times on the same state, so it only sets
// values and never toggles or adds to them. The one part that must not repeat, the work on
// entering or leaving a step, is guarded by m_shownStep at the end.
void SlackConnectWizardView::refresh()
{
    const SlackConnectWizardModel& m = *m_model;
    // The mode is optional and an unset one equals neither value. Before a choice is made admin is
    // therefore false, no card is marked, both guides are hidden and the token steps carry the
    // self-create wording.
    const bool admin = m.mode() == Mode::adminProvided;
    for (const auto& [mode, frame] : m_modeFrames) {
        const bool selected = m.mode() == mode;
        // HexArgb keeps the transparency, which the default name() would drop: an alpha of 0.15
        // becomes the leading pair 26 in #26rrggbb. The unselected card has a transparent border
        // of the same width, so its content does not shift when it is selected.
        frame->setStyleSheet(
            u"QFrame#modeFrame { background: %1; border: 1.5px solid %2; border-radius: 8px; }"_s.arg(
                selected ? ViewStyle::tint(Tint::accent, 0.15).name(QColor::HexArgb)
                         : ViewStyle::tint(Tint::secondary, 0.06).name(QColor::HexArgb),
                selected ? ViewStyle::tint(Tint::accent).name(QColor::HexArgb) : u"transparent"_s));
    }
    m_noModeHint->setVisible(!m.mode());
    m_selfGuide->setVisible(m.mode() == Mode::selfCreate);
    m_adminGuide->setVisible(admin);

    m_botSubtitle->setText(admin
                               ? u"관리자에게 받은 Bot Token (`"_s + kBotPrefix + u"…`)"_s
                               : u"OAuth & Permissions → Bot User OAuth Token (`"_s + kBotPrefix + u"…`)"_s);
    m_botCheck->setEnabled(m.canValidateBot());
    m_botLabel->setValidation(m.botValidation());

    m_appSubtitle->setText(
        admin ? u"관리자에게 받은 App-Level Token (`"_s + kAppPrefix + u"…`)"_s
              : u"Basic Information → App-Level Tokens → Generate (scope `connections:write`)"_s);
    m_manifestNote->setVisible(!admin);
    m_appCheck->setEnabled(m.canValidateApp());
    m_appLabel->setValidation(m.appValidation());

    // These conditions exclude each other, in the order loading, error, empty, list. While a load
    // runs, an old error or list stays hidden; after a failure the error row is shown even if the
    // model still holds users.
    m_loadingRow->setVisible(m.loadingLists());
    m_errorRow->setVisible(!m.loadingLists() && m.listError());
    // Without an error the hidden label is emptied, so no old message is left in it.
    m_errorText->setText(m.listError().value_or(QString()));
    m_emptyBox->setVisible(!m.loadingLists() && !m.listError() && m.users().isEmpty());
    m_picker->setVisible(!m.loadingLists() && !m.listError() && !m.users().isEmpty());
    QList<PickerSection::Row> rows;
    // Names each member chose: drawn as text on the row's one line, their direction marks left out.
    for (const SlackWebAPI::UserInfo& user : m.users()) {
        const QString handle = u"@"_s + OneLine::name(user.name);
        // With the real name "Kim" and the name "kim" the row reads "Kim · @kim"; without a real
        // name it is just "@kim". The row carries the user's id, which is what a toggle reports
        // back.
        rows.append({user.id, user.realName ? OneLine::name(*user.realName) + u" · "_s + handle : handle,
                     OneLine::name(user.name)});
    }
    m_picker->setRows(rows);
    // Comes after setRows(), since the selection refers to the rows by id. The model's set is the
    // one that counts and is handed over on each refresh.
    m_picker->setSelected(m.selectedUserIds());

    m_workspaceLine->setVisible(m.authInfo().has_value());
    // The conditional avoids reading the team from an empty authInfo(); the line is hidden in that
    // case anyway.
    m_workspaceText->setText(u"워크스페이스: "_s + (m.authInfo() ? m.authInfo()->team : QString()));
    m_allowedText->setText(u"허용 사용자 "_s + QString::number(m.selectedUserIds().size()) +
                           u"명 · DM 전용"_s);

    // The cast relies on the Step values numbering the pages from 0 in the order they were added.
    // It comes before stepShown() so that the page is already the current one when its field is
    // given the focus.
    showStep(static_cast<int>(m.step()), m.canAdvance(), m.finishing());
    if (m.step() != m_shownStep)
        stepShown(m.step());
}

// An empty opener counts as a failure instead of being called, which would throw. The note gets
// the outcome along with the address in percent-encoded form, where a space is %20, so what the
// user copies can be pasted into a browser as it is.
void SlackConnectWizardView::openPage(const QUrl& url, UnopenedNote* note)
{
    note->follow(url.toString(QUrl::FullyEncoded), m_openLink && m_openLink(url));
}

// Called by refresh() only when the step differs from the last one shown; the sheet's opening on
// the first page does not count, as m_shownStep starts there.
void SlackConnectWizardView::stepShown(Step step)
{
    const Step left = m_shownStep;
    // Updated before the calls into the model below. If one of them signals a change, refresh()
    // runs again inside this function and must find the step already recorded, or it would enter
    // here a second time.
    m_shownStep = step;
    // The step's own field takes the focus, not the first link or button of the page.
    if (step == Step::botToken)
        m_botField->setFocus();
    else if (step == Step::appToken)
        m_appField->setFocus();
    // The load started by showing the people step belongs to it: leaving the step ends it.
    if (left == Step::whitelist && m_loadOfStep && m_model->loadingLists())
        m_model->cancelLoad();
    // A list that is already there is kept, so going back and forth does not fetch it again. After
    // a cancelled or failed load with no users, entering the step starts a new one. Leaving during
    // that load cancels it, whereas one started by the retry button carries on.
    if (step == Step::whitelist && m_model->users().isEmpty()) {
        // Set before the load begins, so the flag is already right if loadLists() reports a change
        // at once.
        m_loadOfStep = true;
        m_model->loadLists();
    }
}

void SlackConnectWizardView::finish()
{
    // Closed only once everything is saved: after a failed save the entries stay for the next "완료".
    m_model->finish();
}
