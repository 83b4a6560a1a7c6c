#pragma once
// The zoomable, pannable surface under the graph pane's toolbar: it draws one picture (the dependency
// canvas or the kanban board) scaled and shifted by its viewport, with the zoom capsule at the bottom
// right. Only the part of the picture in view is drawn; a pan step moves the last frame and draws only the
// strip that came into view. With the focus, the arrows move a ring from card to card (brought into view),
// Return, Enter and Space choose the card as a click does, and Shift with an arrow pans. The picture moves
// to the ring's card only when the keyboard brings the focus; a click or the window's activation leaves it
// where the user put it.

#include "IssueGraphViewport.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QAccessibleInterface;
class QLabel;
class QToolButton;

// What the stage draws, in unscaled content points.
class IssueGraphPicture {
public:
    struct Hit {
        QString id;
        bool enabled = true; // board-only issues report hovering but cannot be chosen
        QString help;
    };
    virtual ~IssueGraphPicture() = default;
    virtual QSizeF size() const = 0;
    // Draws what lies in `visible` (content points); the painter is already scaled and shifted.
    virtual void paint(QPainter& painter, const QRectF& visible) const = 0;
    virtual std::optional<Hit> hitAt(const QPointF& point) const = 0;
    // The cards, as assistive technology reads them: each a button with its label, in reading order.
    struct Element {
        QString id;
        QRectF frame; // content points
        QString label;
        QString help;
        bool enabled = true;
        bool selected = false;
    };
    virtual QList<Element> elements() const { return {}; }
};

class IssueGraphStageView : public QWidget {
    Q_OBJECT
public:
    explicit IssueGraphStageView(QWidget* parent = nullptr);
    ~IssueGraphStageView() override;

    // A new picture; the viewport is fitted (floor 0.55) once per fit key: the identity and the picture's
    // whole-point size.
    void setPicture(std::shared_ptr<const IssueGraphPicture> picture, const QString& identity);
    const IssueGraphPicture* picture() const { return m_picture.get(); }
    // Still images: no panning, wheel or hover.
    void setStaticRender(bool on) { m_static = on; }

    const IssueGraphViewport& viewport() const { return m_viewport; }
    void setViewport(const IssueGraphViewport& viewport);
    QSizeF stageSize() const { return QSizeF(size()); }
    QString fittedFor() const { return m_fittedFor; }

    void zoomIn();
    void zoomOut();
    void fit();
    // The wheel and pinch: the factor times the current zoom, the stage point kept still.
    void zoomBy(double factor, const QPointF& anchor);
    void panBy(const QSizeF& delta);

    // The stage point of a content point.
    QPointF toStage(const QPointF& content) const;
    // The accessible element of the picture's `index`-th card, made once per picture.
    QAccessibleInterface* elementAccessible(int index) const;
    // The card the keyboard is on (its issue id), kept across pictures while the card is still drawn.
    QString currentCard() const { return m_current; }
    // Chooses the card of `id` as a click on it does; nothing for a card that cannot be chosen.
    void choose(const QString& id);
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* fitButton() const { return m_fit; }
    QLabel* zoomLabel() const { return m_percent; }
    // Times the picture was drawn in whole and in strips, for the tests of the frame reuse.
    int fullPaints() const { return m_fullPaints; }
    int stripPaints() const { return m_stripPaints; }

signals:
    void chosen(const QString& id);
    void hovered(const QString& id, bool inside);
    void viewportChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void autoFitIfNeeded();
    void viewportMoved(const IssueGraphViewport& before);
    void refreshControls();
    void paintStage(QPainter& p, const QRegion& region) const;
    std::optional<IssueGraphPicture::Hit> hitAtStage(const QPointF& point) const;
    void setHover(const QString& id);
    const QList<IssueGraphPicture::Element>& shownElements() const;
    int elementIndex(const QString& id) const;
    // Moves the keyboard's card to the nearest card that way (dx, dy: one of them ±1).
    void moveCurrent(int dx, int dy);
    // Makes `id` the keyboard's card; `pan` brings it into view.
    void setCurrent(const QString& id, bool pan = true);
    void bringIntoView(const QRectF& frame);
    void paintRing(QPainter& p) const;

    std::shared_ptr<const IssueGraphPicture> m_picture;
    QString m_identity;
    QString m_fittedFor;
    IssueGraphViewport m_viewport;
    bool m_static = false;

    QPixmap m_frame;
    bool m_frameValid = false;
    IssueGraphViewport m_frameViewport;
    // The viewport of the last paint that went straight to the window, with no frame kept.
    std::optional<IssueGraphViewport> m_directViewport;

    std::optional<QPointF> m_pressAt;
    // The card under the pointer when the button went down: the one a click chooses.
    QString m_pressedCard;
    std::optional<QSizeF> m_panBase;
    double m_panDistance = 0;
    QString m_hovered;
    QString m_current;

    QWidget* m_controls = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_fit = nullptr;
    QLabel* m_percent = nullptr;
    int m_fullPaints = 0;
    int m_stripPaints = 0;
    mutable QList<IssueGraphPicture::Element> m_elements;
    mutable QHash<int, unsigned> m_elementIDs; // registered accessible interfaces by element index
    void dropElementAccessibles();
};
