#pragma once
// The header's controls drawn by hand: a request capsule (symbol, name unless icon-only, a semibold
// count) outlined or filled, and the branch title that truncates in the middle to the room it gets,
// with a chevron when it opens a menu. Both stay tool buttons so a menu pops up on a click.

#include <QToolButton>
#include <optional>

class HeaderCapsule : public QToolButton {
    Q_OBJECT
public:
    enum class Look { outline, filled };

    HeaderCapsule(const QString& name, const QString& symbol, Look look, QWidget* parent = nullptr);

    // The count is drawn only when it is 1 or more.
    void setCount(std::optional<int> count);
    std::optional<int> shownCount() const { return m_count; }
    const QString& symbol() const { return m_symbol; }
    void setIconOnly(bool iconOnly);
    bool isIconOnly() const { return m_iconOnly; }
    // Outline: the border colour; the text takes it too when a count shows. Filled: the fill.
    void setTint(const QColor& tint, qreal borderOpacity);
    void setSemibold(bool semibold);
    // Left and right insets in this look.
    int sideInset() const;
    // The width the capsule takes in either row.
    int widthFor(bool iconOnly) const;
    static QFont countFont();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    int sideInset(bool iconOnly) const;

    QString m_name;
    QString m_symbol;
    Look m_look;
    std::optional<int> m_count;
    bool m_iconOnly = false;
    bool m_semibold = false;
    QColor m_tint;
    qreal m_borderOpacity = 0.5;
};

class BranchTitleButton : public QToolButton {
    Q_OBJECT
public:
    explicit BranchTitleButton(QWidget* parent = nullptr);

    // The whole title; it is drawn truncated in the middle when the button is narrower.
    void setTitle(const QString& title);
    QString shownTitle() const;
    bool showsChevron() const { return menu() != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int chevronRoom() const;
};
