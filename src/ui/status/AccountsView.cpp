#include "AccountsView.h"

#include "InstallGuidanceCard.h"
#include "StatusWidgets.h"

#include <core/storage/AppPaths.h>
#include <core/text/HorizontalSpace.h>
#include <ui/kit/ScrollingForm.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/TabOrder.h>

#include <platform/ExternalOpen.h>

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

QString defaultRowName()
{
    return u"accountRow:default"_s;
}

// The accounts folder as the user would type it.
QString accountsFolderText()
{
    const QString folder = AppPaths::accountsDir();
    const QString home = QDir::homePath();
    return folder.startsWith(home + u'/') ? u"~"_s + folder.mid(home.size()) : folder;
}

} // namespace

AccountsView::AccountsView(AccountService& accounts, std::function<void(const QUrl&)> openURL,
                           QWidget* parent)
    : QWidget(parent), m_accountService(accounts), m_openURL(std::move(openURL))
{
    if (!m_openURL)
        m_openURL = [](const QUrl& url) { ExternalOpen::open(url); };
    setWindowTitle(u"AI 계정"_s);
    // The pane keeps its size; what does not fit in it scrolls.
    QVBoxLayout* column = ScrollingForm::fill(this, QMargins(20, 16, 20, 16), 14);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(StatusWidgets::formHeader(u"AI 계정"_s));
    headerRow->addStretch(1);
    m_refresh = new QToolButton(header);
    m_refresh->setAutoRaise(true);
    m_refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_refresh->setText(u"상태 새로고침"_s);
    m_refresh->setFont(ViewStyle::font(FontRole::caption));
    StatusWidgets::setIcon(m_refresh, u"arrow.clockwise"_s, ViewStyle::tint(TintRole::primary));
    m_refresh->setToolTip(u"외부 터미널 로그인 후 로그인 상태를 다시 확인합니다"_s);
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        // Login states are read anew on every redraw; the accounts themselves may not have changed.
        m_accountService.refreshAccounts();
        refresh();
    });
    headerRow->addWidget(m_refresh);

    m_rowsHost = new QWidget(this);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    column->addWidget(StatusWidgets::formSection(
        header, {m_rowsHost},
        u"활성 계정은 이후 새 세션에만 적용됩니다 — 실행 중이거나 이미 열린 세션은 시작할 때의 계정을 계속 "
        u"사용합니다."_s,
        this));
    column->addWidget(addSection());
    column->addStretch(1);

    for (auto changed : {&AccountService::accountsChanged, &AccountService::activeAccountIdChanged,
                         &AccountService::accountLoginsChanged})
        connect(&m_accountService, changed, this, &AccountsView::refresh);
    // The login badges come from reads off the main thread; the reads that come in together are drawn once.
    auto* loginStates = new QTimer(this);
    loginStates->setSingleShot(true);
    loginStates->setInterval(0);
    connect(loginStates, &QTimer::timeout, this, &AccountsView::refresh);
    connect(&m_accountService, &AccountService::profileCacheChanged, loginStates,
            qOverload<>(&QTimer::start));
    connect(&m_accountService, &AccountService::claudeInstalledChanged, this,
            &AccountsView::showAddOrGuidance);
    showAddOrGuidance();
    refresh();
}

void AccountsView::showAddOrGuidance()
{
    // While the CLI is still being looked up neither shows, so the guide does not flash by.
    const bool installed = m_accountService.isClaudeInstalled();
    m_field->parentWidget()->setVisible(installed);
    m_card->setVisible(!installed && !m_accountService.claudeLookupPending());
}

QWidget* AccountsView::addSection()
{
    auto* fieldHost = new QWidget(this);
    auto* fieldColumn = new QVBoxLayout(fieldHost);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit(fieldHost);
    m_field->setPlaceholderText(u"계정 이름 (예: 회사 계정)"_s);
    // The placeholder is only an example once the field holds text; a screen reader names the field.
    m_field->setAccessibleName(u"계정 이름"_s);
    fieldColumn->addWidget(m_field);
    m_add = new QPushButton(u"계정 추가"_s, fieldHost);
    m_add->setAutoDefault(false);
    m_add->setEnabled(false);
    fieldColumn->addWidget(m_add, 0, Qt::AlignTrailing);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_add->setEnabled(!trimmedLabel(text).isEmpty()); });
    connect(m_add, &QPushButton::clicked, this, &AccountsView::addAccount);

    m_card = new InstallGuidanceCard(m_openURL, this);
    return StatusWidgets::formSection(StatusWidgets::formHeader(u"계정 추가"_s), {fieldHost, m_card},
                                      u"계정을 추가하면 터미널 창이 열려 브라우저 로그인을 진행합니다. "
                                      u"로그인은 전적으로 CLI가 처리하며, Vorn은 "
                                      u"토큰을 직접 저장하지 않습니다(계정별 설정은 "_s +
                                          accountsFolderText() + u" 하위 격리 폴더에 보관)."_s,
                                      this);
}

bool AccountsView::isActive(const std::optional<QString>& rowId, const std::optional<QString>& activeId)
{
    return rowId == activeId;
}

QString AccountsView::trimmedLabel(const QString& text)
{
    return HorizontalSpace::trimmedBlanksAndTabs(text).toString();
}

void AccountsView::addAccount()
{
    const QString label = trimmedLabel(m_field->text());
    const std::optional<AIAccount> account = m_accountService.addClaudeAccount(label);
    if (!account)
        return;
    m_field->clear();
    // A new account's folder is empty, so adding one normally opens its login at once.
    if (AccountService::loginState(*account) == AccountService::AccountLoginState::needsLogin)
        m_accountService.loginAccount(*account);
}

QWidget* AccountsView::row(const std::optional<QString>& id) const
{
    return m_rowsHost->findChild<QWidget*>(id ? u"accountRow:"_s + *id : defaultRowName());
}

void AccountsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_accountService.refreshAccounts();
    refresh();
}

void AccountsView::refresh()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Renamed at once so a lookup never finds the row that is on its way out.
            widget->setObjectName({});
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_empty = nullptr;
    const QList<AIAccount>& accounts = m_accountService.accounts();
    if (accounts.isEmpty()) {
        m_empty =
            StatusWidgets::text(u"아직 등록된 계정이 없습니다. 아래에서 Claude 계정을 추가하면, 각 계정은 "
                                u"독립된 로그인·사용 한도를 "
                                u"가집니다. 한도를 소진하면 다른 계정으로 스위치해 계속 진행하세요."_s,
                                FontRole::caption, TintRole::secondary, true, m_rowsHost);
        m_rows->addWidget(m_empty);
        return;
    }
    m_rows->addWidget(accountRow(std::nullopt, u"기본 (~/.claude)"_s,
                                 AccountService::AccountLoginState::unknown, std::nullopt));
    for (const AIAccount& account : accounts)
        m_rows->addWidget(accountRow(
            account.id, account.label,
            m_accountService.knownLoginState(account).value_or(AccountService::AccountLoginState::unknown),
            account));
    // Rows made anew come after the add field in the Tab order unless put back in their place on screen.
    TabOrder::placeAfter(m_refresh, m_rowsHost);
}

QWidget* AccountsView::accountRow(const std::optional<QString>& id, const QString& label,
                                  AccountService::AccountLoginState state,
                                  const std::optional<AIAccount>& account)
{
    auto* rowWidget = new QWidget(m_rowsHost);
    rowWidget->setObjectName(id ? u"accountRow:"_s + *id : defaultRowName());
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    const bool active = isActive(id, m_accountService.activeAccountId());
    QToolButton* mark =
        StatusWidgets::iconButton(active ? u"largecircle.fill.circle"_s : u"circle"_s,
                                  active ? u"활성 계정"_s : u"이 계정으로 스위치(새 세션부터)"_s, 22,
                                  active ? TintRole::accent : TintRole::secondary, rowWidget);
    mark->setObjectName(u"activeMark"_s);
    mark->setAccessibleName(active ? u"활성 계정 "_s + label : label + u"로 스위치"_s);
    connect(mark, &QToolButton::clicked, this, [this, id] { m_accountService.setActiveAccount(id); });
    row->addWidget(mark);
    auto* sparkles = new SymbolLabel(u"sparkles"_s, ViewStyle::tint(TintRole::secondary), 16, rowWidget);
    sparkles->setFixedWidth(18);
    row->addWidget(sparkles);

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel* title = StatusWidgets::text(label, FontRole::body, TintRole::primary, false, rowWidget);
    title->setObjectName(u"rowLabel"_s);
    names->addWidget(title);
    names->addWidget(
        StatusWidgets::text(u"Claude"_s, FontRole::caption, TintRole::secondary, false, rowWidget));
    if (const std::optional<QString> problem =
            id ? m_accountService.accountLoginProblem(*id) : std::nullopt) {
        // Why the last login did not complete, and what to do; the command can be copied.
        QLabel* note = StatusWidgets::text(*problem, FontRole::caption, TintRole::orange, true, rowWidget);
        note->setObjectName(u"loginProblem"_s);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        names->addWidget(note);
        if (account) {
            // Whole and unwrapped, so it can be copied as it is.
            auto* command = new QLineEdit(AccountService::manualLoginCommand(*account), rowWidget);
            command->setObjectName(u"loginCommand"_s);
            command->setReadOnly(true);
            command->setFont(ViewStyle::font(FontRole::caption));
            command->setCursorPosition(0);
            names->addWidget(command);
        }
    }
    row->addLayout(names, 1);

    if (state != AccountService::AccountLoginState::unknown) {
        const bool loggedIn = state == AccountService::AccountLoginState::loggedIn;
        const TintRole tint = loggedIn ? TintRole::green : TintRole::orange;
        auto* badge = new QWidget(rowWidget);
        badge->setObjectName(u"loginBadge"_s);
        auto* badgeRow = new QHBoxLayout(badge);
        badgeRow->setContentsMargins(0, 0, 0, 0);
        badgeRow->setSpacing(4);
        badgeRow->addWidget(new SymbolLabel(loggedIn ? u"checkmark.seal.fill"_s : u"exclamationmark.circle"_s,
                                            ViewStyle::tint(tint), 13, badge));
        QLabel* badgeText = StatusWidgets::text(loggedIn ? u"로그인됨"_s : u"로그인 필요"_s,
                                                FontRole::caption, tint, false, badge);
        badgeText->setObjectName(u"loginBadgeText"_s);
        badgeRow->addWidget(badgeText);
        row->addWidget(badge);
    }
    if (account) {
        if (state == AccountService::AccountLoginState::needsLogin) {
            auto* login = new QPushButton(u"로그인"_s, rowWidget);
            login->setObjectName(u"loginButton"_s);
            login->setFont(ViewStyle::font(FontRole::caption));
            login->setAutoDefault(false);
            connect(login, &QPushButton::clicked, this,
                    [this, a = *account] { m_accountService.loginAccount(a); });
            row->addWidget(login);
        }
        QToolButton* remove =
            StatusWidgets::iconButton(u"trash"_s, u"계정 삭제"_s, 22, TintRole::red, rowWidget);
        remove->setObjectName(u"deleteButton"_s);
        remove->setAccessibleName(label + u" 삭제"_s);
        connect(remove, &QToolButton::clicked, this,
                [this, accountId = account->id] { m_accountService.removeAccount(accountId); });
        row->addWidget(remove);
    }
    return rowWidget;
}
