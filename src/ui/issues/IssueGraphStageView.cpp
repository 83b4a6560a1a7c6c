#include "IssueGraphStageView.h"

#include "ui/kit/AlertText.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/ViewStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr double dragThreshold = 4;
constexpr double keyPanStep = 40;

QToolButton* zoomButton(const QString& text, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// One card of the picture as a button of its own, pressed as a click on it.
class StageElementAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    StageElementAccessible(IssueGraphStageView* stage, int index, IssueGraphPicture::Element element)
        : m_stage(stage), m_index(index), m_element(std::move(element))
    {}
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    bool isValid() const override { return m_stage != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_stage ? m_stage->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_stage); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return m_element.label;
        if (t == QAccessible::Description || t == QAccessible::Help)
            return m_element.help;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!m_stage)
            return {};
        const QRectF frame(m_stage->toStage(m_element.frame.topLeft()),
                           m_stage->toStage(m_element.frame.bottomRight()));
        return QRect(m_stage->mapToGlobal(frame.topLeft().toPoint()), frame.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.disabled = !m_element.enabled;
        s.selectable = m_element.enabled;
        s.selected = m_element.selected;
        s.focusable = true;
        s.focused = m_stage && m_stage->hasFocus() && m_stage->currentCard() == m_element.id;
        s.invisible =
            !m_stage || !m_stage->rect().intersects(rect().translated(-m_stage->mapToGlobal(QPoint())));
        return s;
    }
    QStringList actionNames() const override
    {
        return m_element.enabled ? QStringList{pressAction()} : QStringList();
    }
    // Queued, as a click is: the caller is answered before the window opens the issue.
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !m_element.enabled || !m_stage)
            return;
        QMetaObject::invokeMethod(
            m_stage.data(), [stage = m_stage, id = m_element.id] { stage->choose(id); },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    int index() const { return m_index; }

private:
    QPointer<IssueGraphStageView> m_stage;
    int m_index;
    IssueGraphPicture::Element m_element;
};

// The stage: its zoom controls, then the cards of the picture.
class StageAccessible : public QAccessibleWidget {
public:
    explicit StageAccessible(IssueGraphStageView* stage) : QAccessibleWidget(stage, QAccessible::Graphic) {}
    IssueGraphStageView* stage() const { return static_cast<IssueGraphStageView*>(widget()); }
    int childCount() const override
    {
        return QAccessibleWidget::childCount() +
               int(stage()->picture() ? stage()->picture()->elements().size() : 0);
    }
    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        return stage()->elementAccessible(index - own);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const auto* element = dynamic_cast<const StageElementAccessible*>(child))
            return QAccessibleWidget::childCount() + element->index();
        return QAccessibleWidget::indexOfChild(child);
    }
};

QAccessibleInterface* stageFactory(const QString& className, QObject* object)
{
    if (className == u"IssueGraphStageView"_s && object && object->isWidgetType())
        return new StageAccessible(static_cast<IssueGraphStageView*>(object));
    return nullptr;
}

QSizeF contentSizeOf(const IssueGraphPicture* picture)
{
    return picture ? picture->size() : QSizeF();
}

// The kanban stage names its content "*isolated:…"; the graph stage its milestone scope.
bool isKanbanIdentity(const QString& identity)
{
    return identity.startsWith(u"*isolated:"_s);
}

QSize wholeSize(const QSizeF& size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || !(size.width() > 0) ||
        !(size.height() > 0))
        return {};
    return {int(std::min(size.width(), 1e9)), int(std::min(size.height(), 1e9))};
}

QString fitKey(const QString& identity, const QSizeF& content)
{
    return identity + u':' + QString::number(qint64(content.width())) + u'x' +
           QString::number(qint64(content.height()));
}

bool whole(double v)
{
    return std::abs(v - std::round(v)) < 1e-6;
}

} // namespace

IssueGraphStageView::IssueGraphStageView(QWidget* parent) : QWidget(parent)
{
    static const bool factory = [] {
        QAccessible::installFactory(stageFactory);
        return true;
    }();
    Q_UNUSED(factory);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setMinimumSize(120, 90);

    auto* capsule = new QFrame(this);
    capsule->setObjectName(u"zoomCapsule"_s);
    capsule->setStyleSheet(
        u"#zoomCapsule { background: palette(window); border: 1px solid rgba(128,128,128,46);"
        " border-radius: 12px; }"_s);
    capsule->setToolTip(
        u"확대·축소 (Ctrl++ / Ctrl+− / Ctrl+0) — 휠·핀치로도 됩니다. 빈 자리를 끌면 그림이 움직입니다"_s);
    auto* row = new QHBoxLayout(capsule);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(2);
    m_zoomOut = zoomButton(u"−"_s, u"축소"_s, capsule);
    m_percent = new QLabel(capsule);
    m_percent->setFont(ViewStyle::font(ViewStyle::FontRole::caption2MonoDigits));
    m_percent->setFixedWidth(36);
    m_percent->setAlignment(Qt::AlignCenter);
    QPalette secondary = m_percent->palette();
    secondary.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
    m_percent->setPalette(secondary);
    m_zoomIn = zoomButton(u"+"_s, u"확대"_s, capsule);
    auto* divider = new QFrame(capsule);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(12);
    m_fit = zoomButton(u"⤢"_s, u"화면에 맞추기"_s, capsule);
    for (QWidget* w : std::initializer_list<QWidget*>{m_zoomOut, m_percent, m_zoomIn, divider, m_fit})
        row->addWidget(w, 0, Qt::AlignVCenter);
    m_controls = capsule;
    connect(m_zoomOut, &QToolButton::clicked, this, &IssueGraphStageView::zoomOut);
    connect(m_zoomIn, &QToolButton::clicked, this, &IssueGraphStageView::zoomIn);
    connect(m_fit, &QToolButton::clicked, this, &IssueGraphStageView::fit);

    const auto shortcut = [this](const QKeySequence& keys, void (IssueGraphStageView::*action)()) {
        auto* s = new QShortcut(keys, this, this, action);
        s->setContext(Qt::WindowShortcut);
        return s;
    };
    shortcut(QKeySequence(u"Ctrl+-"_s), &IssueGraphStageView::zoomOut);
    shortcut(QKeySequence(u"Ctrl+="_s), &IssueGraphStageView::zoomIn);
    shortcut(QKeySequence(u"Ctrl++"_s), &IssueGraphStageView::zoomIn);
    shortcut(QKeySequence(u"Ctrl+0"_s), &IssueGraphStageView::fit);
    refreshControls();
}

IssueGraphStageView::~IssueGraphStageView()
{
    dropElementAccessibles();
}

void IssueGraphStageView::dropElementAccessibles()
{
    for (const unsigned id : std::as_const(m_elementIDs))
        QAccessible::deleteAccessibleInterface(id);
    m_elementIDs.clear();
    m_elements.clear();
}

const QList<IssueGraphPicture::Element>& IssueGraphStageView::shownElements() const
{
    if (m_elements.isEmpty() && m_picture)
        m_elements = m_picture->elements();
    return m_elements;
}

int IssueGraphStageView::elementIndex(const QString& id) const
{
    const QList<IssueGraphPicture::Element>& elements = shownElements();
    for (qsizetype i = 0; i < elements.size(); ++i)
        if (elements[i].id == id)
            return int(i);
    return -1;
}

QAccessibleInterface* IssueGraphStageView::elementAccessible(int index) const
{
    if (!m_picture)
        return nullptr;
    shownElements();
    if (index < 0 || index >= m_elements.size())
        return nullptr;
    if (const auto found = m_elementIDs.constFind(index); found != m_elementIDs.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* element =
        new StageElementAccessible(const_cast<IssueGraphStageView*>(this), index, m_elements.at(index));
    m_elementIDs.insert(index, QAccessible::registerAccessibleInterface(element));
    return element;
}

void IssueGraphStageView::setPicture(std::shared_ptr<const IssueGraphPicture> picture,
                                     const QString& identity)
{
    dropElementAccessibles();
    const QSizeF before = contentSizeOf(m_picture.get());
    const bool hadPicture = m_picture != nullptr;
    const bool sameStage = isKanbanIdentity(m_identity) == isKanbanIdentity(identity);
    m_picture = std::move(picture);
    m_identity = identity;
    m_frameValid = false;
    // The keyboard stays on its card while the new picture still draws it.
    if (!m_current.isEmpty() && elementIndex(m_current) < 0)
        m_current.clear();
    // Another scope of the same stage whose content has the same whole-point size: nothing about the
    // content's size changed, so the user's zoom and pan stay (the key is taken over, so a later resize
    // does not fit either).
    const QSizeF after = contentSizeOf(m_picture.get());
    if (hadPicture && sameStage && !m_fittedFor.isEmpty() && wholeSize(before) == wholeSize(after) &&
        wholeSize(after) != QSize())
        m_fittedFor = fitKey(m_identity, after);
    else
        autoFitIfNeeded();
    refreshControls();
    update();
}

void IssueGraphStageView::setViewport(const IssueGraphViewport& viewport)
{
    const IssueGraphViewport before = m_viewport;
    m_viewport = viewport;
    viewportMoved(before);
}

void IssueGraphStageView::viewportMoved(const IssueGraphViewport& before)
{
    if (before == m_viewport)
        return;
    refreshControls();
    update();
    emit viewportChanged();
}

void IssueGraphStageView::zoomIn()
{
    if (!m_viewport.canZoomIn())
        return;
    setViewport(m_viewport.zoomed(m_viewport.zoom * IssueGraphViewport::zoomStep, QRectF(rect()).center(),
                                  contentSizeOf(m_picture.get()), stageSize()));
}

void IssueGraphStageView::zoomOut()
{
    if (!m_viewport.canZoomOut())
        return;
    setViewport(m_viewport.zoomed(m_viewport.zoom / IssueGraphViewport::zoomStep, QRectF(rect()).center(),
                                  contentSizeOf(m_picture.get()), stageSize()));
}

void IssueGraphStageView::fit()
{
    setViewport(
        IssueGraphViewport::fitted(contentSizeOf(m_picture.get()), stageSize(), IssueGraphViewport::minZoom));
}

void IssueGraphStageView::zoomBy(double factor, const QPointF& anchor)
{
    setViewport(
        m_viewport.zoomed(m_viewport.zoom * factor, anchor, contentSizeOf(m_picture.get()), stageSize()));
}

void IssueGraphStageView::panBy(const QSizeF& delta)
{
    setViewport(m_viewport.panned(delta, contentSizeOf(m_picture.get()), stageSize()));
}

QPointF IssueGraphStageView::toStage(const QPointF& content) const
{
    return QPointF(m_viewport.pan.width(), m_viewport.pan.height()) + content * m_viewport.zoom;
}

void IssueGraphStageView::autoFitIfNeeded()
{
    const QSizeF content = contentSizeOf(m_picture.get());
    if (!(content.width() > 0) || !(content.height() > 0) || !std::isfinite(content.width()) ||
        !std::isfinite(content.height()))
        return;
    if (width() <= 1 || height() <= 1)
        return; // not on screen yet; the first real size fits
    const QString key = fitKey(m_identity, content);
    if (m_fittedFor == key)
        return;
    m_fittedFor = key;
    setViewport(IssueGraphViewport::fitted(content, stageSize(), 0.55));
}

void IssueGraphStageView::refreshControls()
{
    m_percent->setText(m_viewport.percentText());
    m_zoomOut->setEnabled(m_viewport.canZoomOut());
    m_zoomIn->setEnabled(m_viewport.canZoomIn());
    m_controls->adjustSize();
    m_controls->move(width() - m_controls->width() - 12, height() - m_controls->height() - 12);
}

void IssueGraphStageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_frameValid = false;
    refreshControls();
    autoFitIfNeeded();
}

void IssueGraphStageView::paintStage(QPainter& p, const QRegion& region) const
{
    p.setClipRegion(region);
    p.fillRect(region.boundingRect(), palette().color(QPalette::Base));
    if (!m_picture)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(m_viewport.pan.width(), m_viewport.pan.height());
    p.scale(m_viewport.zoom, m_viewport.zoom);
    const QRectF bounds = region.boundingRect();
    const QRectF visible((bounds.topLeft() - QPointF(m_viewport.pan.width(), m_viewport.pan.height())) /
                             m_viewport.zoom,
                         bounds.size() / m_viewport.zoom);
    m_picture->paint(p, visible.adjusted(-2, -2, 2, 2));
}

void IssueGraphStageView::paintEvent(QPaintEvent* event)
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    const bool sameFrame =
        m_frameValid && m_frame.size() == pixels && m_frameViewport.zoom == m_viewport.zoom;
    // A new picture, zoom or size is drawn straight to the window: copying a kept frame to the window is
    // megabytes more. The frame is drawn when a pan starts from there; each pan step then moves it and
    // draws only the strip it uncovers.
    const bool panStarts = !sameFrame && m_directViewport && m_directViewport->zoom == m_viewport.zoom &&
                           m_directViewport->pan != m_viewport.pan;
    if (!sameFrame && !panStarts) {
        m_frameValid = false;
        m_directViewport = m_viewport;
        QPainter p(this);
        paintStage(p, event->region());
        ++m_fullPaints;
        paintRing(p);
        return;
    }
    m_directViewport.reset();
    if (!sameFrame) {
        // A frame of the same size is drawn over in place: a new one is megabytes of fresh memory.
        if (m_frame.size() != pixels)
            m_frame = QPixmap(pixels);
        m_frame.setDevicePixelRatio(dpr);
        QPainter p(&m_frame);
        paintStage(p, QRegion(rect()));
        ++m_fullPaints;
    } else if (m_frameViewport.pan != m_viewport.pan) {
        const QSizeF shift = (m_viewport.pan - m_frameViewport.pan) * dpr;
        if (whole(shift.width()) && whole(shift.height()) && std::abs(shift.width()) < pixels.width() &&
            std::abs(shift.height()) < pixels.height()) {
            QRegion exposed;
            m_frame.scroll(int(std::round(shift.width())), int(std::round(shift.height())), m_frame.rect(),
                           &exposed);
            QRegion logical;
            for (const QRect& r : exposed)
                logical += QRectF(QPointF(r.topLeft()) / dpr, QSizeF(r.size()) / dpr).toAlignedRect();
            QPainter p(&m_frame);
            paintStage(p, logical);
            ++m_stripPaints;
        } else {
            QPainter p(&m_frame);
            paintStage(p, QRegion(rect()));
            ++m_fullPaints;
        }
    }
    m_frameValid = true;
    m_frameViewport = m_viewport;
    QPainter p(this);
    p.drawPixmap(0, 0, m_frame);
    paintRing(p);
}

// Over the picture, never in the kept frame: the ring moves without the picture being drawn again.
void IssueGraphStageView::paintRing(QPainter& p) const
{
    if (!hasFocus() || m_current.isEmpty() || !FocusRing::keyboardInUse(this))
        return;
    const int index = elementIndex(m_current);
    if (index < 0)
        return;
    const QRectF frame = m_elements[index].frame;
    p.save();
    p.resetTransform();
    p.setClipRect(rect());
    FocusRing::paint(p, QRectF(toStage(frame.topLeft()), toStage(frame.bottomRight())).adjusted(-3, -3, 3, 3),
                     palette(), 7 * m_viewport.zoom + 3);
    p.restore();
}

void IssueGraphStageView::choose(const QString& id)
{
    const int index = elementIndex(id);
    if (index < 0 || !m_elements[index].enabled)
        return;
    setCurrent(id);
    emit chosen(id);
}

void IssueGraphStageView::setCurrent(const QString& id, bool pan)
{
    const int index = elementIndex(id);
    if (index < 0)
        return;
    const bool moved = m_current != id;
    m_current = id;
    if (pan)
        bringIntoView(m_elements[index].frame);
    update();
    if (moved && hasFocus() && QAccessible::isActive())
        if (QAccessibleInterface* card = elementAccessible(index)) {
            QAccessibleEvent event(card, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
}

void IssueGraphStageView::moveCurrent(int dx, int dy)
{
    const QList<IssueGraphPicture::Element>& elements = shownElements();
    const int from = elementIndex(m_current);
    if (from < 0) {
        if (!elements.isEmpty())
            setCurrent(elements.first().id);
        return;
    }
    // The nearest card that way, a step across the way counting twice a step along it.
    const QPointF origin = elements[from].frame.center();
    int best = -1;
    double bestScore = 0;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QPointF d = elements[i].frame.center() - origin;
        const double along = dx != 0 ? d.x() * dx : d.y() * dy;
        const double across = std::abs(dx != 0 ? d.y() : d.x());
        if (i == from || along <= 1)
            continue;
        const double score = along + 2 * across;
        if (best < 0 || score < bestScore) {
            best = int(i);
            bestScore = score;
        }
    }
    if (best >= 0)
        setCurrent(elements[best].id);
}

void IssueGraphStageView::bringIntoView(const QRectF& frame)
{
    constexpr double margin = 12;
    const QRectF card(toStage(frame.topLeft()), toStage(frame.bottomRight()));
    const QRectF room = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    const auto shift = [](double low, double high, double roomLow, double roomHigh) {
        if (low < roomLow || high - low > roomHigh - roomLow)
            return roomLow - low;
        return high > roomHigh ? roomHigh - high : 0.0;
    };
    const QSizeF delta(shift(card.left(), card.right(), room.left(), room.right()),
                       shift(card.top(), card.bottom(), room.top(), room.bottom()));
    if (!delta.isNull())
        panBy(delta);
}

std::optional<IssueGraphPicture::Hit> IssueGraphStageView::hitAtStage(const QPointF& point) const
{
    if (!m_picture || m_viewport.zoom <= 0)
        return std::nullopt;
    return m_picture->hitAt((point - QPointF(m_viewport.pan.width(), m_viewport.pan.height())) /
                            m_viewport.zoom);
}

void IssueGraphStageView::setHover(const QString& id)
{
    if (id == m_hovered)
        return;
    const QString left = m_hovered;
    m_hovered = id;
    if (!left.isEmpty())
        emit hovered(left, false);
    if (!id.isEmpty())
        emit hovered(id, true);
}

void IssueGraphStageView::mousePressEvent(QMouseEvent* event)
{
    // What is under the pointer now is what the user aimed at, whatever taking the focus does after.
    const std::optional<IssueGraphPicture::Hit> hit = hitAtStage(event->position());
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || m_static)
        return;
    m_pressAt = event->position();
    m_pressedCard = hit && hit->enabled ? hit->id : QString();
    m_panBase.reset();
}

void IssueGraphStageView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_static)
        return;
    if (m_pressAt && (event->buttons() & Qt::LeftButton)) {
        const QPointF t = event->position() - *m_pressAt;
        const double distance = std::hypot(t.x(), t.y());
        if (distance < dragThreshold && !m_panBase)
            return;
        if (!m_panBase)
            m_panBase = m_viewport.pan;
        m_panDistance = std::max(m_panDistance, distance);
        setViewport(IssueGraphViewport{m_viewport.zoom, *m_panBase + QSizeF(t.x(), t.y())}.clamped(
            contentSizeOf(m_picture.get()), stageSize()));
        return;
    }
    const std::optional<IssueGraphPicture::Hit> hit = hitAtStage(event->position());
    setHover(hit ? hit->id : QString());
    setCursor(hit && hit->enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void IssueGraphStageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressAt || event->button() != Qt::LeftButton)
        return;
    m_pressAt.reset();
    m_panBase.reset();
    const QString pressed = std::exchange(m_pressedCard, QString());
    if (m_panDistance < dragThreshold && !pressed.isEmpty()) {
        // The keyboard goes on from the clicked card.
        m_current = pressed;
        update();
        emit chosen(pressed);
    }
    // A drag that ends over a card does not choose it; the next click starts afresh.
    QTimer::singleShot(0, this, [this] { m_panDistance = 0; });
}

void IssueGraphStageView::leaveEvent(QEvent* event)
{
    setHover({});
    QWidget::leaveEvent(event);
}

void IssueGraphStageView::wheelEvent(QWheelEvent* event)
{
    if (m_static) {
        event->ignore();
        return;
    }
    // Precise deltas (trackpad) come in points; a wheel notch is 120 eighths of a degree, taken as 10.
    double d = 0;
    if (!event->pixelDelta().isNull())
        d = event->pixelDelta().y();
    else
        d = event->angleDelta().y() / 120.0 * 10;
    if (d == 0) {
        event->ignore(); // a sideways scroll is for whoever is behind
        return;
    }
    zoomBy(std::exp(0.01 * d), event->position());
    event->accept();
}

void IssueGraphStageView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // An arrow moves the ring to the next card that way; with Shift (or with no card drawn) it pans, and the
    // arrow names the way the view moves over the picture, so the picture moves the other way.
    const bool pans = modifiers == Qt::ShiftModifier || shownElements().isEmpty();
    const auto arrow = [&](int dx, int dy) {
        if (pans)
            panBy(QSizeF(-dx * keyPanStep, -dy * keyPanStep));
        else
            moveCurrent(dx, dy);
    };
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        arrow(-1, 0);
        return;
    case Qt::Key_Right:
        arrow(1, 0);
        return;
    case Qt::Key_Up:
        arrow(0, -1);
        return;
    case Qt::Key_Down:
        arrow(0, 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (modifiers == Qt::NoModifier && !m_current.isEmpty()) {
            choose(m_current);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

// The keyboard arrives on the chosen issue's card, or on the first card, and the picture moves to show it.
// A click or the window's activation takes the same card without moving the picture: the click's own
// card is the one under the pointer.
void IssueGraphStageView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    const QList<IssueGraphPicture::Element>& elements = shownElements();
    QString card = m_current;
    if (elementIndex(card) < 0) {
        card.clear();
        for (const IssueGraphPicture::Element& element : elements)
            if (element.selected)
                card = element.id;
        if (card.isEmpty() && !elements.isEmpty())
            card = elements.first().id;
    }
    m_current.clear();
    const Qt::FocusReason reason = event->reason();
    const bool byKeyboard =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    if (!card.isEmpty())
        setCurrent(card, byKeyboard);
}

void IssueGraphStageView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool IssueGraphStageView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<IssueGraphPicture::Hit> hit = hitAtStage(help->pos());
        if (hit && !hit->help.isEmpty())
            QToolTip::showText(help->globalPos(), AlertText::plainToolTip(hit->help), this);
        else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::NativeGesture && !m_static) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            const double f = 1 + gesture->value();
            if (f > 0) {
                zoomBy(f, gesture->position());
                return true;
            }
        }
    }
    return QWidget::event(event);
}
