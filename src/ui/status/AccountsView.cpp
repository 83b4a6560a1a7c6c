#include "AccountsView.h"

#include "InstallGuidanceCard.h"
#include "StatusWidgets.h"

#include <core/storage/AppPaths.h>
#include <core/text/HorizontalSpace.h>
#include <core/text/KoreanParticle.h>
#include <ui/kit/ScrollingForm.h>
#include <ui/kit/SymbolLabel.h>

#include <platform/ExternalOpen.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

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
    for (auto changed : {&AccountService::accountsChanged, &AccountService::activeAccountIdChanged,
                         &AccountService::accountLoginsChanged})
        connect(&m_accountService, changed, this, &AccountsView::refresh);
    // The login badges come from reads off the main thread; the reads that come in together are drawn once.
    m_redraw = new QTimer(this);
    m_redraw->setSingleShot(true);
    m_redraw->setInterval(0);
    connect(m_redraw, &QTimer::timeout, this, &AccountsView::refresh);
    connect(&m_accountService, &AccountService::profileCacheChanged, m_redraw, qOverload<>(&QTimer::start));
    connect(&m_accountService, &AccountService::claudeInstalledChanged, this,
            &AccountsView::showAddOrGuidance);
    column->addWidget(addSection());
    column->addStretch(1);
    showAddOrGuidance();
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

std::chrono::milliseconds& AccountsView::passBudget()
{
    static std::chrono::milliseconds budget{40};
    return budget;
}

QString AccountsView::trimmedLabel(const QString& text)
{
    return HorizontalSpace::trimmedBlanksAndTabs(text).toString();
}

void AccountsView::addAccount()
{
    const QString label = trimmedLabel(m_field->text());
    const QString typed = m_field->text();
    m_field->clear();
    // A new account's folder is empty, so adding one normally opens its login as soon as it is stored. One
    // that could not be stored gives its label back to a field nobody has typed in since.
    AccountService& service = m_accountService;
    service.addClaudeAccount(
        label,
        [&service](const AIAccount& account) {
            service.loginAccount(account, AccountService::LoginWhen::signedOut);
        },
        [field = QPointer<QLineEdit>(m_field), typed] {
            if (field && field->text().isEmpty())
                field->setText(typed);
        });
}

QWidget* AccountsView::row(const std::optional<QString>& id) const
{
    return m_rowsByKey.value(rowKey(id)).widget;
}

QString AccountsView::rowKey(const std::optional<QString>& id)
{
    return id ? u"account:"_s + *id : u"default"_s;
}

void AccountsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_accountService.refreshAccounts();
    refresh();
}

void AccountsView::refresh()
{
    // A hidden pane (the other tab, a closed window) makes no row; it catches up as it is shown.
    if (!isVisible())
        return;
    // Only the rows whose look changed are made again: a login check or a sign-in read that changes
    // nothing leaves every row as it is drawn.
    const QList<AIAccount>& accounts = m_accountService.accounts();
    QList<QString> order;
    QHash<QString, Row> rows;
    QList<QString> made;
    // Qt shows a widget that joins a layout on a shown pane one event later, and each such show lays out
    // every row again. New rows are shown here instead, with the row layout held until all are in.
    const bool shown = m_rowsHost->isVisible();
    const auto held = qScopeGuard([this, shown] {
        if (!shown || m_rows->isEnabled())
            return;
        m_rows->setEnabled(true);
        m_rows->invalidate();
        m_rows->activate();
    });
    // Where each drawn row stands in the layout, filled when the first row is replaced.
    QHash<QString, int> drawnAt;
    // Rows are made for a few dozen milliseconds in one pass, the rest in passes that follow: the window
    // stays live in between, and a long list shows its first rows at once. A row not made yet is left out
    // of this pass; one made before stays as drawn.
    // The budget counts from the first row made: looking over the rows already drawn costs a little for
    // each, and with thousands of them that alone could use up a pass that then makes nothing, for ever.
    // It is at least that look and the drawing and laying out since the pass before, which also grow with
    // the rows drawn, so the passes of a long list spend about half their time making rows.
    std::optional<QDeadlineTimer> budget;
    const qint64 between = m_sincePass.isValid() ? m_sincePass.elapsed() : 0;
    m_sincePass.invalidate();
    QElapsedTimer looked;
    looked.start();
    bool more = false;
    const auto next = qScopeGuard([&] {
        if (more) {
            m_redraw->start();
            m_sincePass.start();
        }
    });
    const auto take = [&](const std::optional<QString>& id, const QString& label,
                          const std::optional<AIAccount>& account) {
        const QString key = rowKey(id);
        if (rows.contains(key))
            return;
        const RowLook look = lookOf(id, label, account);
        Row row = m_rowsByKey.take(key);
        const bool stale = !row.widget || !(row.look == look);
        if (stale && budget && budget->hasExpired()) {
            more = true;
            if (!row.widget)
                return;
        } else if (stale) {
            if (!budget)
                budget.emplace(std::max(passBudget(), std::chrono::milliseconds(looked.elapsed() + between)));
            QWidget* widget = accountRow(id, look);
            if (shown) {
                m_rows->setEnabled(false);
                widget->hide();
            }
            if (row.widget) {
                // In the old row's place, so the others stay where they are; shown there before the
                // layout has its say, so no other row is drawn over.
                widget->setGeometry(row.widget->geometry());
                replaceRow(drawnAt, key, row.widget, widget);
                retire(row.widget);
            }
            if (shown)
                widget->show();
            row = {widget, look};
            made.append(key);
        }
        order.append(key);
        rows.insert(key, row);
    };
    if (!accounts.isEmpty()) {
        order.reserve(accounts.size() + 1);
        take(std::nullopt, u"기본 (~/.claude)"_s, std::nullopt);
        for (const AIAccount& account : accounts)
            take(account.id, account.label, account);
    }
    const bool dropped = !m_rowsByKey.isEmpty();
    for (const Row& gone : std::as_const(m_rowsByKey))
        dropRow(gone.widget);
    m_rowsByKey = std::move(rows);
    const bool reordered = order != m_order;
    // A pass that only adds rows after those drawn, as the passes of a long list do, adds just those:
    // laying out every row again on each pass would cost the square of the list's length.
    const bool appended = reordered && order.size() > m_order.size() && !m_order.isEmpty() &&
                          std::equal(m_order.cbegin(), m_order.cend(), order.cbegin());
    const qsizetype drawnBefore = m_order.size();
    m_order = std::move(order);
    const bool empty = accounts.isEmpty();
    if (!dropped && (!reordered || appended) && empty == (m_empty != nullptr)) {
        for (qsizetype i = drawnBefore; appended && i < m_order.size(); ++i)
            m_rows->addWidget(m_rowsByKey.value(m_order.at(i)).widget);
        placeInTabOrder(made);
        return;
    }

    while (m_rows->count() > 0)
        delete m_rows->takeAt(m_rows->count() - 1);
    if (empty) {
        if (!m_empty)
            m_empty = StatusWidgets::text(
                u"아직 등록된 계정이 없습니다. 아래에서 Claude 계정을 추가하면, 각 계정은 "
                u"독립된 로그인·사용 한도를 "
                u"가집니다. 한도를 소진하면 다른 계정으로 스위치해 계속 진행하세요."_s,
                FontRole::caption, TintRole::secondary, true, m_rowsHost);
        m_rows->addWidget(m_empty);
        return;
    }
    if (m_empty) {
        dropRow(m_empty);
        m_empty = nullptr;
    }
    for (const QString& key : std::as_const(m_order)) {
        QWidget* widget = m_rowsByKey.value(key).widget;
        // The layout is empty: without the mark, Qt would look for the row in it on every add.
        widget->setAttribute(Qt::WA_LaidOut, false);
        m_rows->addWidget(widget);
    }
    placeInTabOrder(made);
}

void AccountsView::replaceRow(QHash<QString, int>& drawnAt, const QString& key, QWidget* old, QWidget* widget)
{
    // The layout holds the rows in their last order, so the row's place there is known; a search of the
    // layout for each of thousands of remade rows would cost the square of their number.
    if (drawnAt.isEmpty())
        for (qsizetype i = 0; i < m_order.size(); ++i)
            drawnAt.insert(m_order.at(i), int(i));
    const int at = drawnAt.value(key, -1);
    if (QLayoutItem* item = at >= 0 ? m_rows->itemAt(at) : nullptr; item && item->widget() == old) {
        delete m_rows->takeAt(at);
        m_rows->insertWidget(at, widget);
        return;
    }
    delete m_rows->replaceWidget(old, widget);
}

void AccountsView::placeInTabOrder(const QList<QString>& made)
{
    // Rows are made after the add field and would come after it in the Tab order: each is put back after
    // the row above it.
    if (!m_field || made.isEmpty())
        return;
    const auto tabStops = [](QWidget* rowWidget) {
        QList<QWidget*> stops;
        for (QWidget* child : rowWidget->findChildren<QWidget*>())
            if (child->focusPolicy() & Qt::TabFocus)
                stops.append(child);
        return stops;
    };
    const QSet<QString> remade(made.cbegin(), made.cend());
    for (qsizetype i = 0; i < m_order.size(); ++i) {
        if (!remade.contains(m_order.at(i)))
            continue;
        QWidget* after = m_refresh;
        for (qsizetype above = i - 1; above >= 0; --above)
            if (const QList<QWidget*> stops = tabStops(m_rowsByKey.value(m_order.at(above)).widget);
                !stops.isEmpty()) {
                after = stops.last();
                break;
            }
        // The row moves as one piece, its labels with it. Moved stop by stop, the labels of every row
        // made before it would pile up at the end of the chain, and Qt walks back over them on each move.
        QWidget* rowWidget = m_rowsByKey.value(m_order.at(i)).widget;
        const QList<QWidget*> stops = tabStops(rowWidget);
        if (stops.isEmpty())
            continue;
        rowWidget->setFocusPolicy(Qt::TabFocus);
        rowWidget->setFocusProxy(stops.first());
        QWidget::setTabOrder(after, rowWidget);
        // Only while it moves: a row is no stop of its own.
        rowWidget->setFocusProxy(nullptr);
        rowWidget->setFocusPolicy(Qt::NoFocus);
    }
}

void AccountsView::dropRow(QWidget* widget)
{
    m_rows->removeWidget(widget);
    retire(widget);
}

void AccountsView::retire(QWidget* widget)
{
    // Renamed at once so a lookup never finds the row that is on its way out.
    widget->setObjectName({});
    widget->hide();
    widget->deleteLater();
}

AccountsView::RowLook AccountsView::lookOf(const std::optional<QString>& id, const QString& label,
                                           const std::optional<AIAccount>& account)
{
    RowLook look;
    look.label = label;
    look.active = isActive(id, m_accountService.activeAccountId());
    if (account)
        look.state =
            m_accountService.knownLoginState(*account).value_or(AccountService::AccountLoginState::unknown);
    if (id)
        look.problem = m_accountService.accountLoginProblem(*id);
    look.account = account;
    return look;
}

QWidget* AccountsView::accountRow(const std::optional<QString>& id, const RowLook& look)
{
    const QString& label = look.label;
    const AccountService::AccountLoginState state = look.state;
    const std::optional<AIAccount>& account = look.account;
    auto* rowWidget = new QWidget(m_rowsHost);
    rowWidget->setObjectName(id ? u"accountRow:"_s + *id : defaultRowName());
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    const bool active = look.active;
    QToolButton* mark =
        StatusWidgets::iconButton(active ? u"largecircle.fill.circle"_s : u"circle"_s,
                                  active ? u"활성 계정"_s : u"이 계정으로 스위치(새 세션부터)"_s, 22,
                                  active ? TintRole::accent : TintRole::secondary, rowWidget);
    mark->setObjectName(u"activeMark"_s);
    mark->setAccessibleName(active
                                ? u"활성 계정 "_s + label
                                : KoreanParticle::join(label, KoreanParticle::Particle::ro) + u" 스위치"_s);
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
    if (const std::optional<QString>& problem = look.problem) {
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
