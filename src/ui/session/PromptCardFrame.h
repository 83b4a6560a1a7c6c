#pragma once
// The shell of a prompt card under the timeline: a rounded panel on the window's material with a tinted
// border, at most 760 wide and centred, inset 24 from the pane's sides and 4 above what follows.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QHBoxLayout;
class SendKeyTextView;
class QKeyEvent;
class QShortcut;
class QTimer;
class QVBoxLayout;

class PromptCardFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPanelWidth = 760;
    static constexpr int kSideMargin = 24;
    static constexpr int kBottomMargin = 4;

    explicit PromptCardFrame(const QColor& border, QWidget* parent = nullptr);
    ~PromptCardFrame() override;

    // Makes `key` one of the card's answer keys: a window-wide key with no repeats, live while the keys are
    // active and the focus is on the card or in the screen's composer; a control elsewhere keeps its keys.
    void addAnswerKey(QShortcut* key);
    // An answer key for the card's default action (Return): it gives way while one of the card's own buttons
    // has the focus, and Return or Space then act on that button.
    void addDefaultKey(QShortcut* key);
    void setAnswerKeysActive(bool active);
    // The screen's composer field: while it holds no input (`holdsInput` false) the card's Return and Escape
    // answer from it. Tab leaves it for the card's first stop and Shift+Tab for the card's last, the card
    // being drawn right above it. Once it holds text the keys are the field's again, so typing can never
    // answer.
    void setComposer(SendKeyTextView* field, std::function<bool()> holdsInput);
    bool answerKeysActive() const { return m_keysActive; }
    // The pane is the focused one: the card's answer keys are live.
    void setActive(bool active) { setAnswerKeysActive(active); }
    bool isActive() const { return m_keysActive; }

    // The panel's own column (12 inset), where the card puts its rows.
    QVBoxLayout* panelLayout() const { return m_layout; }
    QWidget* panel() const { return m_panel; }

    // The most height the pane can give the card beside the least height of its other pieces; a card whose
    // content can give way fits into it rather than have its rows squeezed over one another. Negative: the
    // card is not in a pane that limits it.
    void setRoom(int height);
    int room() const { return m_room; }
    // The least height at which the card still shows what it asks; a pane that cannot give it that beside
    // the composer lets the card have the composer's room while it waits.
    virtual int leastHeight() const { return minimumSizeHint().height(); }
    // Puts the focus on the card's first control, or on the card when it has none; never on its Stop.
    void takeFocus();

    // While the card stands in the put-away composer's place during a turn it carries the composer's Stop, at
    // the end of its buttons and no taller than they are, so the card does not grow for it.
    void setStopShown(bool shown);
    QAbstractButton* stopButton() const { return m_stop; }

    // The natural height at `width`, every row at its own height.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The Stop the card carries was pressed.
    void stopRequested();

protected:
    // Puts the Stop at the end of the card's button row; `reference`, one of the row's buttons, sets its
    // height.
    void addStopButton(QHBoxLayout* row, QAbstractButton* reference);
    // The click or key that answered the previous prompt (a double click, a repeated Return) must not answer
    // one the user has not seen yet: a newly shown prompt takes no answer for a double-click interval.
    void arm();
    bool armed() const { return m_armed; }
    // How much of the natural height may be given up when the pane is short (a scrolling list); none by
    // default, so a card is never cut.
    virtual int shrinkableHeight() const { return 0; }
    // The room the pane gives changed.
    virtual void roomChanged() {}
    // Puts the card's stops right after the composer in the Tab order; again whenever the card made new ones.
    void orderTabStops();
    // A focus inside the card whose control goes away (answered, or a new form) moves to the composer, or to
    // the card itself when it has none, rather than on to whatever control follows in the window.
    void handFocusBack();
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The width the panel has at this card's current width.
    int panelWidth() const { return panelWidth(width() > 1 ? width() : kMaxPanelWidth + 2 * kSideMargin); }

private:
    int panelWidth(int width) const;
    void placePanel();
    void focusMoved(QWidget* old, QWidget* now);
    void refreshAnswerKeys();
    bool focusMayAnswer() const;
    bool stepFromComposer(bool next);
    QList<QWidget*> tabStops() const;
    bool composerKeyGivesWay(QKeyEvent* key) const;
    QAbstractButton* focusedOwnButton() const;

    QWidget* m_panel;
    QVBoxLayout* m_layout;
    QList<QShortcut*> m_answerKeys;
    QList<QShortcut*> m_defaultKeys;
    QMetaObject::Connection m_focusWatch;
    QPointer<SendKeyTextView> m_composer;
    std::function<bool()> m_composerHoldsInput;
    Qt::FocusReason m_composerFocusReason = Qt::OtherFocusReason;
    // The composer got the focus by Shift+Tab out of this card: the next Shift+Tab goes on above the card.
    bool m_composerEnteredBackward = false;
    bool m_keysActive = false;
    int m_room = -1;
    QTimer* m_armTimer;
    bool m_armed = false;
    QAbstractButton* m_stop = nullptr;
};
