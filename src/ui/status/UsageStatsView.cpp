#include "UsageStatsView.h"

#include "StatusWidgets.h"

#include <core/process/Clock.h>
#include <core/usage/UsageStore.h>
#include <runtime/UsageService.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/kit/MessengerViewParts.h>

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;
namespace Sections = UsageStatsSections;

namespace {

class CountBar : public QWidget {
public:
    CountBar(double fraction, QWidget* parent) : QWidget(parent), m_fraction(fraction) { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal width = m_fraction * this->width();
        if (width <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ViewStyle::tint(TintRole::accent, 0.35));
        painter.drawRoundedRect(QRectF(0, 0, width, 4), 2, 2);
    }

private:
    double m_fraction;
};

// A button that opens its menu, wide enough for its text and the menu mark (which the style draws over
// the text's end otherwise).
class MenuButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override
    {
        return QToolButton::sizeHint() +
               QSize(style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this), 0);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    QLabel* title = StatusWidgets::text(text, FontRole::caption, TintRole::secondary, false, parent);
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setContentsMargins(14, 12, 14, 4);
    return title;
}

QWidget* signalRow(const UsageRollup::Count& count, qint64 sectionMax, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(u"signalRow:"_s + count.first);
    if (const auto signal = FeatureSignal::fromRawValue(count.first))
        row->setToolTip(signal->question());
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(14, 5, 14, 5);
    column->setSpacing(3);
    auto* line = new QHBoxLayout;
    QLabel* name = StatusWidgets::text(count.first, FontRole::captionMono, TintRole::primary, false, row);
    QLabel* number =
        StatusWidgets::text(QString::number(count.second), FontRole::callout, TintRole::primary, false, row);
    number->setObjectName(u"count"_s);
    QFont numberFont = number->font();
    numberFont.setWeight(QFont::Medium);
    number->setFont(numberFont);
    line->addWidget(name);
    line->addStretch(1);
    line->addWidget(number);
    column->addLayout(line);
    column->addWidget(new CountBar(Sections::barFraction(count.second, sectionMax), row));
    return row;
}

QWidget* oldNameRow(const UsageRollup::Count& count, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(u"oldNameRow:"_s + count.first);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 5, 14, 5);
    line->addWidget(StatusWidgets::text(count.first, FontRole::captionMono, TintRole::secondary, false, row));
    line->addStretch(1);
    QLabel* number =
        StatusWidgets::text(QString::number(count.second), FontRole::callout, TintRole::primary, false, row);
    number->setObjectName(u"count"_s);
    line->addWidget(number);
    return row;
}

} // namespace

UsageStatsView::UsageStatsView(UsageService& usage, UsageStore* injectedStore, QWidget* parent)
    : QWidget(parent), m_usage(usage), m_injectedStore(injectedStore), m_rangeGroup(new QButtonGroup(this))
{
    setMinimumSize(460, 380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_rangeGroup->setExclusive(true);
    for (Sections::Range range : Sections::allRanges()) {
        auto* segment = new QToolButton(this);
        segment->setText(Sections::rawValue(range));
        segment->setCheckable(true);
        segment->setChecked(range == m_range);
        segment->setAccessibleName(u"기간 "_s + Sections::rawValue(range));
        m_rangeGroup->addButton(segment, int(range));
        segments->addWidget(segment);
    }
    connect(m_rangeGroup, &QButtonGroup::idClicked, this, [this](int id) { setRange(Sections::Range(id)); });
    header->addLayout(segments);
    m_versionButton = new MenuButton(this);
    m_versionButton->setPopupMode(QToolButton::InstantPopup);
    m_versionButton->setFont(ViewStyle::font(FontRole::caption));
    m_versionButton->setToolTip(
        u"버전으로 좁혀 봅니다 — 어떤 이벤트가 0인 게 '안 쓴 것'인지 '그 버전엔 없던 기능'인지는 "
        u"버전을 고정해야 갈립니다."_s);
    m_versionButton->setMenu(new QMenu(m_versionButton));
    m_versionButton->setVisible(false);
    header->addWidget(m_versionButton);
    header->addStretch(1);
    m_refresh =
        StatusWidgets::iconButton(u"arrow.clockwise"_s, u"다시 읽기"_s, 22, TintRole::secondary, this);
    connect(m_refresh, &QToolButton::clicked, this, &UsageStatsView::reload);
    header->addWidget(m_refresh);
    column->addLayout(header);
    column->addWidget(StatusWidgets::divider(this));

    m_body = new QStackedWidget(this);
    m_emptyHost = new QWidget(m_body);
    new QVBoxLayout(m_emptyHost);
    m_scroll = new QScrollArea(m_body);
    // A stop on the keyboard's road, for scrolling the counts by keys.
    m_scroll->setAccessibleName(u"사용 통계 목록"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_body->addWidget(m_emptyHost);
    m_body->addWidget(m_scroll);
    column->addWidget(m_body, 1);
    column->addWidget(StatusWidgets::divider(this));

    auto* footerHost = new QWidget(this);
    m_footer = new QVBoxLayout(footerHost);
    m_footer->setContentsMargins(14, 10, 14, 10);
    m_footer->setSpacing(4);
    column->addWidget(footerHost);

    rebuildList();
    rebuildFooter();
}

UsageStatsView::~UsageStatsView()
{
    m_reads.waitForFinished();
}

void UsageStatsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        reload();
}

void UsageStatsView::setRange(Sections::Range range)
{
    if (QAbstractButton* button = m_rangeGroup->button(int(range)))
        button->setChecked(true);
    if (range == m_range)
        return;
    m_range = range;
    reload();
}

void UsageStatsView::setVersion(const std::optional<QString>& version)
{
    if (version == m_version)
        return;
    m_version = version;
    reload();
}

QToolButton* UsageStatsView::rangeButton(Sections::Range range) const
{
    return qobject_cast<QToolButton*>(m_rangeGroup->button(int(range)));
}

void UsageStatsView::reload()
{
    UsageStore* store = m_injectedStore ? m_injectedStore : m_usage.usageStore();
    if (!store)
        return;
    const std::optional<QString> since = Sections::startKey(m_range, Clock::now());
    const std::optional<QString> version = m_version;
    const quint64 generation = ++m_generation;
    const QPointer<UsageStatsView> self(this);
    m_reads.addFuture(QtConcurrent::run([store, since, version, generation, self] {
        const UsageStore::Snapshot snapshot = store->snapshot(since, version);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, snapshot] {
                if (!self)
                    return;
                ++self->m_loads;
                // A newer read (another range or version) supersedes this one.
                if (self->m_generation == generation)
                    self->apply(snapshot.totals, snapshot.versions, snapshot.pending);
            },
            Qt::QueuedConnection);
    }));
}

void UsageStatsView::apply(const QList<UsageRollup::Count>& totals, const QList<UsageRollup::Count>& versions,
                           qint64 pending)
{
    m_versions = versions;
    m_totals = totals;
    m_pending = pending;
    rebuildVersionMenu();
    rebuildList();
    rebuildFooter();
    emit loaded();
}

void UsageStatsView::rebuildVersionMenu()
{
    m_versionButton->setVisible(m_versions.size() >= 2);
    m_versionButton->setText(m_version ? Sections::versionDisplay(*m_version) : u"모든 버전"_s);
    QMenu* menu = m_versionButton->menu();
    menu->clear();
    connect(menu->addAction(u"모든 버전"_s), &QAction::triggered, this, [this] { setVersion(std::nullopt); });
    menu->addSeparator();
    for (const UsageRollup::Count& entry : std::as_const(m_versions)) {
        const QString text =
            Sections::versionDisplay(entry.first) + u"  ("_s + QString::number(entry.second) + u")"_s;
        QAction* action = menu->addAction(QString(text).replace(u'&', u"&&"_s));
        connect(action, &QAction::triggered, this, [this, version = entry.first] { setVersion(version); });
    }
}

bool UsageStatsView::showsEmptyState() const
{
    return m_body->currentWidget() == m_emptyHost;
}

QString UsageStatsView::emptyDescription() const
{
    if (!m_version)
        return u"앱을 쓰면 여기에 어떤 기능을 얼마나 썼는지 쌓입니다."_s;
    return u"`"_s + Sections::versionDisplay(*m_version) +
           u"` 버전으로 좁힌 결과가 비어 있습니다 — 다른 버전을 골라 보세요."_s;
}

void UsageStatsView::rebuildEmptyState()
{
    delete m_empty;
    m_empty = new ContentUnavailableView(u"아직 쌓인 기록이 없습니다"_s, u"chart.bar"_s, emptyDescription(),
                                         m_emptyHost);
    // The description carries the version in code style; everything else in it stays as typed.
    for (QLabel* label : m_empty->findChildren<QLabel*>()) {
        if (label->text() == emptyDescription()) {
            label->setTextFormat(Qt::RichText);
            label->setText(MessengerViewParts::inlineMarkdownHtml(emptyDescription()));
        }
    }
    m_emptyHost->layout()->addWidget(m_empty);
}

void UsageStatsView::rebuildList()
{
    if (m_totals.isEmpty()) {
        rebuildEmptyState();
        m_body->setCurrentWidget(m_emptyHost);
        return;
    }
    m_list = new QWidget;
    auto* column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const Sections::Section& section : Sections::group(m_totals)) {
        column->addWidget(sectionTitle(section.title, m_list));
        qint64 max = 0;
        for (const UsageRollup::Count& row : section.rows)
            max = std::max(max, row.second);
        for (const UsageRollup::Count& row : section.rows)
            column->addWidget(section.surface ? signalRow(row, max, m_list) : oldNameRow(row, m_list));
    }
    column->addStretch(1);
    m_scroll->setWidget(m_list); // deletes the list shown before
    m_body->setCurrentWidget(m_scroll);
}

void UsageStatsView::rebuildFooter()
{
    while (QLayoutItem* item = m_footer->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QStringList lines{
        u"이 기록은 **이 컴퓨터의 파일에만** 저장되며 밖으로 전송하지 않습니다."_s,
        u"명령 내용·파일 경로·이슈 제목·프로젝트 이름은 기록하지 않습니다 — 이벤트 이름·시각·앱 버전뿐입니다."_s};
    for (const QString& line : lines)
        m_footer->addWidget(
            MessengerViewParts::markdown(line, ViewStyle::font(FontRole::caption), TintRole::secondary));
    if (m_pending >= 1)
        m_footer->addWidget(
            MessengerViewParts::markdown(u"위 숫자에는 아직 요약되지 않은 최근 "_s +
                                             QString::number(m_pending) + u"건이 포함돼 있습니다."_s,
                                         ViewStyle::font(FontRole::caption), TintRole::tertiary));
}

QStringList UsageStatsView::footerLines() const
{
    QStringList lines;
    for (int i = 0; i < m_footer->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(m_footer->itemAt(i)->widget()))
            lines.append(label->text());
    return lines;
}
