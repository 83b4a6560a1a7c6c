#include "SymbolIcon.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace {

// The outline set has no filled variants; a ".fill" symbol is drawn as its outline.
const QHash<QString, QString>& iconFiles()
{
    static const QHash<QString, QString> files{
        {u"arrow.triangle.branch"_s, u"git-branch"_s},
        {u"arrow.turn.down.right"_s, u"corner-down-right"_s},
        {u"exclamationmark.bubble"_s, u"message-circle-warning"_s},
        {u"exclamationmark.octagon"_s, u"octagon-alert"_s},
        {u"exclamationmark.octagon.fill"_s, u"octagon-alert"_s},
        {u"exclamationmark.triangle"_s, u"triangle-alert"_s},
        {u"folder.badge.questionmark"_s, u"folder-x"_s},
        {u"questionmark.folder"_s, u"folder-x"_s},
        {u"paperclip"_s, u"paperclip"_s},
        {u"wrench.and.screwdriver"_s, u"wrench"_s},
        {u"chevron.down"_s, u"chevron-down"_s},
        {u"chevron.down.circle"_s, u"circle-chevron-down"_s},
        {u"location.slash"_s, u"navigation-off"_s},
        {u"square.grid.2x2"_s, u"grid-2x2"_s},
        {u"point.3.connected.trianglepath.dotted"_s, u"waypoints"_s},
        {u"chevron.right"_s, u"chevron-right"_s},
        {u"chevron.left"_s, u"chevron-left"_s},
        {u"exclamationmark.triangle.fill"_s, u"triangle-alert"_s},
        {u"circle.dashed"_s, u"circle-dashed"_s},
        {u"checkmark.circle.fill"_s, u"circle-check"_s},
        {u"xmark.circle.fill"_s, u"circle-x"_s},
        {u"xmark"_s, u"x"_s},
        {u"checkmark.square.fill"_s, u"square-check"_s},
        {u"chevron.up"_s, u"chevron-up"_s},
        {u"circle"_s, u"circle"_s},
        {u"exclamationmark.circle"_s, u"circle-alert"_s},
        {u"largecircle.fill.circle"_s, u"circle-dot"_s},
        {u"questionmark.bubble"_s, u"message-circle-question-mark"_s},
        {u"shield.lefthalf.filled"_s, u"shield-half"_s},
        {u"square"_s, u"square"_s},
        {u"terminal"_s, u"terminal"_s},
        {u"scissors"_s, u"scissors"_s},
        {u"equal.circle"_s, u"circle-equal"_s},
        {u"doc.zipper"_s, u"file-archive"_s},
        {u"folder.badge.plus"_s, u"folder-plus"_s},
        {u"doc.text.magnifyingglass"_s, u"file-search"_s},
        {u"checkmark.circle"_s, u"circle-check-big"_s},
        {u"gauge.with.dots.needle.33percent"_s, u"gauge"_s},
        {u"arrow.clockwise"_s, u"rotate-cw"_s},
        {u"square.stack.3d.up.fill"_s, u"layers"_s},
        {u"clock"_s, u"clock"_s},
        {u"ellipsis.circle"_s, u"circle-ellipsis"_s},
        {u"plus"_s, u"plus"_s},
        {u"repeat"_s, u"repeat"_s},
        {u"forward.circle"_s, u"circle-arrow-right"_s},
        {u"stop.circle"_s, u"circle-stop"_s},
        {u"clock.badge.exclamationmark"_s, u"clock-alert"_s},
        {u"iphone.and.arrow.forward"_s, u"smartphone"_s},
        {u"lock.open"_s, u"lock-open"_s},
        {u"lock.shield"_s, u"shield-check"_s},
        {u"bolt.horizontal.circle"_s, u"zap"_s},
        {u"xmark.circle"_s, u"circle-x"_s},
        {u"xmark.octagon"_s, u"octagon-x"_s},
        {u"xmark.octagon.fill"_s, u"octagon-x"_s},
        {u"questionmark.circle"_s, u"circle-question-mark"_s},
        {u"checkmark.seal.fill"_s, u"badge-check"_s},
        {u"number"_s, u"hash"_s},
        {u"paperplane"_s, u"send"_s},
        {u"paperplane.fill"_s, u"send"_s},
        {u"paperplane.circle.fill"_s, u"send"_s},
        {u"pause.circle.fill"_s, u"circle-pause"_s},
        {u"eye"_s, u"eye"_s},
        {u"eye.slash"_s, u"eye-off"_s},
        {u"wand.and.stars"_s, u"wand-sparkles"_s},
        {u"arrow.triangle.2.circlepath"_s, u"refresh-cw"_s},
        {u"wifi"_s, u"wifi"_s},
        {u"wifi.slash"_s, u"wifi-off"_s},
        {u"trash"_s, u"trash-2"_s},
        {u"arrow.up.forward.app"_s, u"square-arrow-out-up-right"_s},
        {u"doc.on.doc"_s, u"copy"_s},
        {u"safari"_s, u"compass"_s},
        {u"tray"_s, u"inbox"_s},
        {u"building.2"_s, u"building-2"_s},
        {u"checkmark.shield"_s, u"shield-check"_s},
        {u"bubble.left.and.bubble.right"_s, u"messages-square"_s},
        {u"person.crop.circle.badge.checkmark"_s, u"user-round-check"_s},
        // Issue window.
        {u"play.circle.fill"_s, u"circle-play"_s},
        {u"eye.circle.fill"_s, u"eye"_s},
        {u"circle.dotted"_s, u"circle-dot-dashed"_s},
        {u"list.bullet.rectangle"_s, u"layout-list"_s},
        {u"list.bullet"_s, u"list"_s},
        {u"point.topleft.down.to.point.bottomright.curvepath"_s, u"workflow"_s},
        {u"magnifyingglass"_s, u"search"_s},
        {u"line.3.horizontal.decrease.circle"_s, u"list-filter"_s},
        {u"sidebar.left"_s, u"panel-left"_s},
        {u"doc.text"_s, u"file-text"_s},
        {u"arrow.right"_s, u"arrow-right"_s},
        {u"questionmark.square.dashed"_s, u"square-dashed"_s},
        {u"hand.raised"_s, u"hand"_s},
        {u"text.quote"_s, u"text-quote"_s},
        {u"trash.slash"_s, u"trash-off"_s},
        {u"doc.badge.plus"_s, u"file-plus"_s},
        {u"plus.circle"_s, u"circle-plus"_s},
        {u"pencil"_s, u"pencil"_s},
        {u"info.circle"_s, u"info"_s},
        {u"checkmark"_s, u"check"_s},
        // Chat screen.
        {u"arrow.down"_s, u"arrow-down"_s},
        {u"text.append"_s, u"list-end"_s},
        {u"sparkle"_s, u"sparkle"_s},
        {u"sparkles"_s, u"sparkles"_s},
        {u"brain"_s, u"brain"_s},
        {u"list.bullet.clipboard"_s, u"clipboard-list"_s},
        {u"hand.raised.slash"_s, u"ban"_s},
        {u"square.and.pencil"_s, u"square-pen"_s},
        {u"wand.and.sparkles"_s, u"wand-sparkles"_s},
        {u"arrow.up.circle.fill"_s, u"circle-arrow-up"_s},
        {u"stop.circle.fill"_s, u"circle-stop"_s},
        {u"iphone"_s, u"smartphone"_s},
        {u"iphone.badge.checkmark"_s, u"smartphone-nfc"_s},
        {u"clock.badge.questionmark"_s, u"history"_s},
        {u"clock.arrow.circlepath"_s, u"history"_s},
        {u"arrow.up.right.circle"_s, u"circle-arrow-out-up-right"_s},
        {u"square.stack.3d.up.slash"_s, u"layers-minus"_s},
        {u"doc"_s, u"file"_s},
        // Status views.
        {u"gearshape"_s, u"settings"_s},
        {u"person.crop.circle"_s, u"circle-user-round"_s},
        {u"book"_s, u"book"_s},
        {u"house"_s, u"house"_s},
        {u"ellipsis"_s, u"ellipsis"_s},
        {u"chart.bar"_s, u"chart-bar"_s},
        {u"gift"_s, u"gift"_s},
        // Main window.
        {u"sidebar.right"_s, u"panel-right"_s},
        {u"square.stack.3d.up"_s, u"layers"_s},
        {u"rectangle.split.2x1"_s, u"columns-2"_s},
        {u"rectangle.split.1x2"_s, u"rows-2"_s},
        // Version window.
        {u"arrow.down.to.line"_s, u"arrow-down-to-line"_s},
        {u"arrow.down.circle"_s, u"circle-arrow-down"_s},
        {u"arrow.up.circle"_s, u"circle-arrow-up"_s},
        {u"arrow.triangle.merge"_s, u"git-merge"_s},
        {u"square.and.arrow.down"_s, u"save"_s},
    };
    return files;
}

QByteArray svgSource(const QString& symbol)
{
    static QHash<QString, QByteArray> loaded;
    if (const auto hit = loaded.constFind(symbol); hit != loaded.constEnd())
        return *hit;
    const auto file = iconFiles().constFind(symbol);
    if (file == iconFiles().constEnd())
        return {};
    QFile svg(u":/icons/lucide/"_s + *file + u".svg"_s);
    const QByteArray source = svg.open(QIODevice::ReadOnly) ? svg.readAll() : QByteArray();
    loaded.insert(symbol, source);
    return source;
}

// Draws the symbol at the size asked for, once per size and mode.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(const QString& symbol, const QColor& tint, const QColor& selectedTint)
        : m_symbol(symbol), m_tint(tint), m_selectedTint(selectedTint)
    {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const int side = qMax(1, qMin(size.width(), size.height()));
        const bool disabled = mode == QIcon::Disabled;
        const bool selected =
            mode == QIcon::Selected && m_selectedTint.isValid() && m_selectedTint.alpha() > 0;
        const std::pair<int, int> key{side, disabled ? 1 : selected ? 2 : 0};
        if (const auto hit = m_drawn.constFind(key); hit != m_drawn.constEnd())
            return *hit;
        QPixmap out = SymbolIcon::pixmap(m_symbol, selected ? m_selectedTint : m_tint, side);
        if (disabled && !out.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            out = QApplication::style()->generatedIconPixmap(QIcon::Disabled, out, &option);
        }
        m_drawn.insert(key, out);
        return out;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }
    QString key() const override { return u"vorn-symbol"_s; }

private:
    QString m_symbol;
    QColor m_tint;
    // Invalid or transparent: a selected row shows the icon in `m_tint` like any other.
    QColor m_selectedTint;
    QHash<std::pair<int, int>, QPixmap> m_drawn;
};

} // namespace

namespace SymbolIcon {

bool has(const QString& symbol)
{
    return !svgSource(symbol).isEmpty();
}

QPixmap pixmap(const QString& symbol, const QColor& tint, int logicalSize, qreal devicePixelRatio)
{
    // A list draws the same few symbols on every row: each is drawn once and shared (pixmaps share their
    // pixels), which keeps a long list's cost in making rows, not in rendering vector images.
    static QHash<QString, QPixmap> drawn;
    const QString key = symbol + u'|' + QString::number(tint.rgba(), 16) + u'|' +
                        QString::number(logicalSize) + u'|' + QString::number(devicePixelRatio);
    if (const auto hit = drawn.constFind(key); hit != drawn.constEnd())
        return *hit;
    QByteArray source = svgSource(symbol);
    if (source.isEmpty() || logicalSize <= 0)
        return {};
    source.replace("currentColor", tint.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(source);
    const int side = qMax(1, qRound(logicalSize * devicePixelRatio));
    QPixmap out(side, side);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setOpacity(tint.alphaF());
    renderer.render(&painter);
    painter.end();
    out.setDevicePixelRatio(devicePixelRatio);
    drawn.insert(key, out);
    return out;
}

QIcon icon(const QString& symbol, const QColor& tint, const QColor& selectedTint)
{
    // Rows, tabs and toolbars ask for the same few symbols and tints over and over, and each is shown at one
    // size or two: the icon draws a size when it is first asked for, not every size up front, and equal
    // requests share one icon. Main thread only, as pixmaps are.
    static QHash<std::pair<QString, std::pair<QRgb, QRgb>>, QIcon> made;
    // A transparent selected tint would hide the icon; it stands for none.
    const std::pair<QString, std::pair<QRgb, QRgb>> key{
        symbol, {tint.rgba(), selectedTint.isValid() ? selectedTint.rgba() : QRgb(0)}};
    if (const auto hit = made.constFind(key); hit != made.constEnd())
        return *hit;
    const QIcon out = has(symbol) ? QIcon(new SymbolIconEngine(symbol, tint, selectedTint)) : QIcon();
    made.insert(key, out);
    return out;
}

} // namespace SymbolIcon
