/*
 * Loads the listing of one commit in the background and switches a stack between progress, failure
 * and loaded pages. The constructor builds the progress and loaded pages and starts the load; the
 * finished handler stores the listing with the target it was requested for. apply() then picks the
 * page from that stored state, and listingApplied is emitted after it.
 */
#include "CommitChangesView.h"

#include "ui/kit/ContentUnavailableView.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"
#include "ui/version/WorkingTreeChangesView.h"

#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CommitChangesView::CommitChangesView(const QString& root, const GitCommitChanges::Target& target,
                                     Preferences* preferences, QWidget* parent)
    : QWidget(parent), m_root(root), m_target(target), m_preferences(preferences)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_progress = new QWidget(m_stack);
    auto* progressLayout = new QVBoxLayout(m_progress);
    auto* bar = new QProgressBar(m_progress);
    // An empty range turns the bar into a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(120);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);

    m_loaded = new QWidget(m_stack);
    auto* loadedLayout = new QVBoxLayout(m_loaded);
    loadedLayout->setContentsMargins(0, 0, 0, 0);
    loadedLayout->setSpacing(0);
    m_clipNotice = new QWidget(m_loaded);
    auto* notice = new QHBoxLayout(m_clipNotice);
    notice->setContentsMargins(10, 4, 10, 4);
    const QColor orange = ViewStyle::tint(ViewStyle::TintRole::orange);
    auto* scissors = new QLabel(m_clipNotice);
    scissors->setPixmap(SymbolIcon::pixmap(u"scissors"_s, orange, 12, devicePixelRatioF()));
    auto* text = new QLabel(u"파일이 너무 많아 목록을 앞부분만 읽었습니다 — 나머지는 채팅으로 물어보세요"_s,
                            m_clipNotice);
    text->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, orange);
    text->setPalette(palette);
    notice->addWidget(scissors);
    notice->addWidget(text, 1);
    loadedLayout->addWidget(m_clipNotice);
    auto* divider = new QFrame(m_loaded);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // apply() finds the divider by this name, so the two strings must stay equal; otherwise
    // findChild() returns null there.
    divider->setObjectName(u"clipDivider"_s);
    loadedLayout->addWidget(divider);
    m_changes = new WorkingTreeChangesView(root, target, preferences, m_loaded);
    loadedLayout->addWidget(m_changes, 1);
    m_stack->addWidget(m_loaded);
    m_stack->setCurrentWidget(m_progress);

    const GitCommitChanges::Target requested = target;
    auto* watcher = new QFutureWatcher<GitCommitChanges::Listing>(this);
    // The handler is connected before setFuture() so that a load which finishes at once is not
    // missed. With this as the context object, it does not run after the view is gone.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, requested] {
        watcher->deleteLater();
        const QFuture<GitCommitChanges::Listing> future = watcher->future();
        // A cancelled load can finish without a result, and result() must not be called then. The
        // view stays on the progress page and no signal is sent.
        if (future.resultCount() < 1)
            return;
        m_listing = future.result();
        m_listingFor = requested;
        apply();
        emit listingApplied();
    });
    m_pendingLoad = GitCommitChanges::load(target, root);
    watcher->setFuture(m_pendingLoad);
}

CommitChangesView::~CommitChangesView()
{
    m_pendingLoad.cancel();
}

void CommitChangesView::apply()
{
    // Testing m_listing first also guards the dereferences below.
    if (!m_listing || m_listingFor != m_target) {
        m_stack->setCurrentWidget(m_progress);
        return;
    }
    if (m_listing->failure) {
        // The failure page is built on first need, then reused.
        if (!m_failure) {
            m_failure =
                new ContentUnavailableView(u"변경 목록을 읽지 못했습니다"_s, u"exclamationmark.triangle"_s,
                                           *m_listing->failure, m_stack);
            m_stack->addWidget(m_failure);
        }
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    m_clipNotice->setVisible(m_listing->isClipped);
    m_loaded->findChild<QFrame*>(u"clipDivider"_s)->setVisible(m_listing->isClipped);
    // The inner view is filled before its page is raised, so stale content does not show first.
    m_changes->setChanges(m_listing->changes, 0);
    m_stack->setCurrentWidget(m_loaded);
}

QWidget* CommitChangesView::currentContent() const
{
    return m_stack->currentWidget();
}

bool CommitChangesView::showsClipNotice() const
{
    // isHidden() reports the notice's own state. isVisible() would also be false while a parent
    // window is not shown yet.
    return m_stack->currentWidget() == m_loaded && !m_clipNotice->isHidden();
}
