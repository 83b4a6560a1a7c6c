#include "AccessibleControls.h"

#include "ItemRows.h"
#include "MenuText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <QWindow>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr char tipDescriptionProperty[] = "vornDescriptionFromTip";

// A tip given as markup (often a plain text escaped into a paragraph so that it shows as written) is
// described by its text; a description of the widget's own stays.
class PlainDescriptions : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTipChange)
            if (auto* widget = qobject_cast<QWidget*>(watched))
                follow(widget);
        return false;
    }

private:
    static void follow(QWidget* widget)
    {
        const QString ours = widget->property(tipDescriptionProperty).toString();
        if (!widget->accessibleDescription().isEmpty() && widget->accessibleDescription() != ours)
            return;
        const QString tip = widget->toolTip();
        const QString plain =
            Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : QString();
        widget->setProperty(tipDescriptionProperty, plain.isEmpty() ? QVariant() : QVariant(plain));
        if (widget->accessibleDescription() != plain)
            widget->setAccessibleDescription(plain);
    }
};

constexpr char labelledByProperty[] = "vornLabelledBy";

// Qt closes a drop-down's list on a choice (Return, Enter or a click on a row) and gives the focus back to
// the drop-down before it applies the choice: a screen reader told of the focus then says the old choice,
// which it was last told of. From the moment the focus comes back until the choice is applied, the
// drop-down is read by the chosen row, and told of it as its new choice before the focus is.
class ChoiceOnClose : public QObject {
public:
    static void follow(QComboBox* combo)
    {
        if (!ofCombo(combo))
            new ChoiceOnClose(combo);
    }
    // The row chosen in the list while it is not yet applied.
    static std::optional<int> pending(const QComboBox* combo)
    {
        const ChoiceOnClose* choice = ofCombo(combo);
        return choice && choice->m_chosen >= 0 ? std::optional(choice->m_chosen) : std::nullopt;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_combo) {
            if (event->type() == QEvent::FocusIn &&
                static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason && m_choosing)
                comeBackChosen();
            return false;
        }
        const bool chooses =
            (watched == m_view &&
             (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
             choosesRow(static_cast<QKeyEvent*>(event))) ||
            (m_view && watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease);
        // Only while Qt handles this key or click: the list closes on a choice within it, or not at all.
        if (chooses && !m_choosing) {
            m_choosing = true;
            QTimer::singleShot(0, this, [this] { m_choosing = false; });
        }
        return false;
    }

private:
    explicit ChoiceOnClose(QComboBox* combo) : QObject(combo), m_combo(combo), m_view(combo->view())
    {
        setObjectName(QStringLiteral("vornChoiceOnClose"));
        combo->installEventFilter(this);
        // Installed after the list's own filter, so this one sees the key or click first.
        if (m_view) {
            m_view->installEventFilter(this);
            m_view->viewport()->installEventFilter(this);
        }
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { m_chosen = -1; });
    }
    // The keys on which Qt closes the list with its current row chosen (it takes them before they are
    // pressed, as they might be shortcuts). Escape closes it with nothing chosen; F4 and Alt+Down, which
    // close it too, choose nothing in this version of Qt.
    static bool choosesRow(const QKeyEvent* key)
    {
        return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    }
    static ChoiceOnClose* ofCombo(const QComboBox* combo)
    {
        return combo->findChild<ChoiceOnClose*>(QStringLiteral("vornChoiceOnClose"),
                                                Qt::FindDirectChildrenOnly);
    }
    void comeBackChosen()
    {
        m_choosing = false;
        const int row = m_view ? m_view->currentIndex().row() : -1;
        if (row < 0 || row == m_combo->currentIndex())
            return;
        m_chosen = row;
        // Applied right after the focus is back; refused, it is put back as a change of its own.
        QTimer::singleShot(0, this, [this] { m_chosen = -1; });
        QAccessibleValueChangeEvent told(m_combo, m_combo->itemText(row));
        QAccessible::updateAccessibility(&told);
    }

    QComboBox* m_combo;
    QPointer<QAbstractItemView> m_view;
    bool m_choosing = false;
    int m_chosen = -1;
};

// A drop-down read as Qt reads one on Linux, where a screen reader takes the choice from the name (the
// bridge announces a new choice as a new name) and the purpose from the labels that name it: the choice is
// the name, the list of choices its child while it is open, and besides the labels that have it as their
// buddy, a label tied by labelBy() names it too. Closed, it has no list: the list's selected row is moved
// only when the list opens, so a choice made by keys or the wheel, or refused and put back, would leave a
// row there that is not the choice.
class ComboInterface : public QAccessibleWidget {
public:
    explicit ComboInterface(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
        ChoiceOnClose::follow(combo);
    }

    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
    QAbstractItemView* openList() const
    {
        QAbstractItemView* list = combo()->view();
        return list && list->isVisible() ? list : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value) {
            const std::optional<int> chosen = ChoiceOnClose::pending(combo());
            return chosen ? combo()->itemText(*chosen) : combo()->currentText();
        }
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return openList() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && openList() ? QAccessible::queryAccessibleInterface(openList()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() && child->object() == openList() ? 0 : -1;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto relations = QAccessibleWidget::relations(match);
        if (!(match & QAccessible::Label))
            return relations;
        if (QLabel* label = combo()->property(labelledByProperty).value<QPointer<QLabel>>())
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label))
                relations.append({face, QAccessible::Label});
        return relations;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = combo()->view() && combo()->view()->isVisible();
        return state;
    }
    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (name == QAccessibleActionInterface::showMenuAction() ||
            name == QAccessibleActionInterface::pressAction())
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// One tab of a tab bar. Qt's own says the current tab holds the focus even after the focus has left the
// bar, so a screen reader kept hearing the tab as focused while the user was in its pane.
class TabInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabInterface(QTabBar* bar, int index) : m_bar(bar), m_index(index) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QObject* object() const override { return nullptr; }
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const bool current = m_index == m_bar->currentIndex();
        state.focusable = m_bar->focusPolicy() != Qt::NoFocus;
        state.focused = current && m_bar->hasFocus();
        state.selectable = true;
        state.selected = current;
        state.disabled = !m_bar->isEnabled() || !m_bar->isTabEnabled(m_index);
        state.invisible = !m_bar->isVisible() || !m_bar->isTabVisible(m_index);
        return state;
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect tab = m_bar->tabRect(m_index);
        return {m_bar->mapToGlobal(tab.topLeft()), tab.size()};
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            const QString given = m_bar->accessibleTabName(m_index);
            return given.isEmpty() ? MenuText::shown(m_bar->tabText(m_index)) : given;
        }
        if (t == QAccessible::Description)
            return m_bar->tabToolTip(m_index);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_bar.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int index() const { return m_index; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

// A tab bar read as Qt reads one (its tabs, then its scroll buttons; named by the current tab), with tabs
// that hold the focus only while the bar does.
class TabBarInterface : public QAccessibleWidget {
public:
    explicit TabBarInterface(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~TabBarInterface() override
    {
        for (const QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    QTabBar* bar() const { return static_cast<QTabBar*>(widget()); }
    QList<QWidget*> buttons() const
    {
        QList<QWidget*> buttons;
        for (QAbstractButton* button : bar()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            buttons.append(button);
        return buttons;
    }
    int childCount() const override { return bar()->count() + int(buttons().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index < bar()->count()) {
            if (const auto found = m_tabs.constFind(index); found != m_tabs.constEnd())
                return QAccessible::accessibleInterface(*found);
            auto* tab = new TabInterface(bar(), index);
            m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
            return tab;
        }
        return QAccessible::queryAccessibleInterface(buttons().value(index - bar()->count()));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (QObject* object = child->object()) {
            const int at = int(buttons().indexOf(qobject_cast<QWidget*>(object)));
            return at < 0 ? -1 : bar()->count() + at;
        }
        for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        return bar()->hasFocus() && bar()->currentIndex() >= 0 ? child(bar()->currentIndex()) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && bar()->currentIndex() >= 0 && widget()->accessibleName().isEmpty())
            return MenuText::shown(bar()->tabText(bar()->currentIndex()));
        return QAccessibleWidget::text(t);
    }

private:
    mutable QHash<int, QAccessible::Id> m_tabs;
};

// A menu's row drawn by a widget of its own (a QWidgetAction): read as the menu item it is, by the words the
// widget shows (its name and its description), where Qt reads only the action's text.
class WidgetMenuItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit WidgetMenuItem(QWidgetAction* action) : m_action(action) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QMenu* menu() const
    {
        if (!m_action)
            return nullptr;
        for (QObject* holder : m_action->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(holder))
                return menu;
        return nullptr;
    }
    QObject* object() const override { return m_action; }
    QWindow* window() const override
    {
        const QMenu* owner = menu();
        return owner ? owner->windowHandle() : nullptr;
    }
    bool isValid() const override { return m_action && menu(); }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QMenu* owner = menu();
        if (!owner) {
            state.invalid = true;
            return state;
        }
        state.invisible = !owner->isVisible() || !m_action->isVisible();
        state.focused = owner->activeAction() == m_action;
        state.disabled = !m_action->isEnabled();
        state.checkable = m_action->isCheckable();
        state.checked = m_action->isChecked();
        return state;
    }
    QRect rect() const override
    {
        const QMenu* owner = menu();
        if (!owner)
            return {};
        const QRect at = owner->actionGeometry(m_action);
        return {owner->mapToGlobal(at.topLeft()), at.size()};
    }
    QString text(QAccessible::Text t) const override
    {
        if (!m_action)
            return {};
        const QWidget* shown = m_action->defaultWidget();
        if (t == QAccessible::Name)
            return shown && !shown->accessibleName().isEmpty() ? shown->accessibleName()
                                                               : MenuText::shown(m_action->text());
        if (t == QAccessible::Description)
            return shown ? shown->accessibleDescription() : QString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(menu()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QStringList actionNames() const override
    {
        return m_action && m_action->isEnabled() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && m_action && m_action->isEnabled())
            m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QWidgetAction> m_action;
};

constexpr char pressName[] = "vornPress";

// What a press on a pressable widget does, kept with the widget.
class PressHolder : public QObject {
public:
    PressHolder(QWidget* widget, QAccessible::Role role, std::function<void()> press,
                std::function<bool()> selected)
        : QObject(widget), role(role), press(std::move(press)), selected(std::move(selected))
    {
        setObjectName(QLatin1String(pressName));
    }
    QAccessible::Role role;
    std::function<void()> press;
    std::function<bool()> selected;
};

// A row or tab of the application's own widgets: its press is its click, and it says it holds the focus only
// while it is the focus widget, as a plain widget does.
class PressableInterface : public QAccessibleWidget {
public:
    PressableInterface(QWidget* widget, PressHolder* how) : QAccessibleWidget(widget, how->role), m_how(how)
    {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = QApplication::focusWidget() == widget();
        if (m_how && m_how->selected) {
            state.selectable = true;
            state.selected = m_how->selected();
        }
        return state;
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (!widget()->isEnabled())
            return;
        // Queued, as a click is: the caller is answered before what the press opens.
        QMetaObject::invokeMethod(
            widget(),
            [how = m_how] {
                if (how && how->press)
                    how->press();
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<PressHolder> m_how;
};

QMenu* menuOf(const QAbstractButton* button)
{
    if (auto* tool = qobject_cast<const QToolButton*>(button))
        return tool->menu();
    if (auto* push = qobject_cast<const QPushButton*>(button))
        return push->menu();
    return nullptr;
}

// Qt's buttons offer a "Toggle" that flips the state without a click (so click handlers never run) and a
// "ShowMenu" that does nothing for a button opening its menu at once. Here each action is the click.
class ButtonInterface : public QAccessibleWidget {
public:
    explicit ButtonInterface(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    // A button a list draws on one of its rows is read inside that row.
    QAccessibleInterface* parent() const override
    {
        if (QAccessibleInterface* row = ItemRows::rowOfControl(widget()))
            return row;
        return QAccessibleWidget::parent();
    }

    // One of several exclusive buttons, as a group or as siblings that check alone.
    bool isChoice() const
    {
        const QAbstractButton* b = button();
        if (qobject_cast<const QRadioButton*>(b))
            return true;
        if (!b->isCheckable())
            return false;
        return b->group() ? b->group()->exclusive() : b->autoExclusive();
    }

    QAccessible::Role role() const override
    {
        if (menuOf(button()))
            return qobject_cast<QToolButton*>(button()) &&
                           static_cast<QToolButton*>(button())->popupMode() == QToolButton::DelayedPopup
                       ? QAccessible::ButtonDropDown
                       : QAccessible::ButtonMenu;
        if (isChoice())
            return QAccessible::RadioButton;
        if (button()->isCheckable())
            return QAccessible::CheckBox;
        return QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const QAbstractButton* b = button();
        state.checkable = b->isCheckable();
        state.checked = b->isChecked();
        if (auto* box = qobject_cast<const QCheckBox*>(b); box && box->checkState() == Qt::PartiallyChecked)
            state.checkStateMixed = true;
        state.pressed = b->isDown();
        state.hasPopup = menuOf(b) != nullptr;
        if (auto* push = qobject_cast<const QPushButton*>(b); push && push->isDefault())
            state.defaultButton = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        QString text;
        if (t == QAccessible::Name) {
            text = widget()->accessibleName();
            if (text.isEmpty())
                text = MenuText::shown(button()->text());
        } else if (t == QAccessible::Accelerator) {
            const QKeySequence key = button()->shortcut().isEmpty() ? QKeySequence::mnemonic(button()->text())
                                                                    : button()->shortcut();
            text = key.toString(QKeySequence::NativeText);
        }
        return text.isEmpty() ? QAccessibleWidget::text(t) : text;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << mainAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (!widget()->isEnabled())
            return;
        if (name != mainAction())
            return QAccessibleWidget::doAction(name);
        // Queued or animated, as Qt does: the caller is answered before a handler opens a dialog or a menu
        // of its own loop.
        if (auto* tool = qobject_cast<QToolButton*>(button()); tool && tool->menu())
            QMetaObject::invokeMethod(tool, &QToolButton::showMenu, Qt::QueuedConnection);
        else if (auto* push = qobject_cast<QPushButton*>(button()); push && push->menu())
            QMetaObject::invokeMethod(push, &QPushButton::showMenu, Qt::QueuedConnection);
        else
            button()->animateClick();
    }

    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == mainAction() && !button()->shortcut().isEmpty())
            return {button()->shortcut().toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    QString mainAction() const
    {
        if (menuOf(button()))
            return showMenuAction();
        if (button()->isCheckable())
            return toggleAction();
        return pressAction();
    }
};

} // namespace

namespace AccessibleControls {

void installPlainDescriptions()
{
    static PlainDescriptions* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new PlainDescriptions(qApp);
    qApp->installEventFilter(filter);
}

QAccessibleInterface* interfaceFor(const QString& className, QObject* object)
{
    if (auto* action = qobject_cast<QWidgetAction*>(object))
        return className == QLatin1String(object->metaObject()->className()) && action->defaultWidget()
                   ? new WidgetMenuItem(action)
                   : nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    // Asked once for each class of the object, most derived first: answer only that first time.
    if (!widget || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return new ButtonInterface(button);
    // Made while the drop-down is still being filled, before its label is given: it reads it when asked.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable())
        return new ComboInterface(combo);
    if (auto* bar = qobject_cast<QTabBar*>(widget))
        return new TabBarInterface(bar);
    if (auto* how = widget->findChild<PressHolder*>(QLatin1String(pressName), Qt::FindDirectChildrenOnly))
        return new PressableInterface(widget, how);
    return ItemRows::accessibleInterface(widget);
}

void labelBy(QComboBox* dropDown, QLabel* label)
{
    dropDown->setProperty(labelledByProperty, QVariant::fromValue(QPointer<QLabel>(label)));
}

void pressable(QWidget* widget, QAccessible::Role role, std::function<void()> press,
               std::function<bool()> selected)
{
    new PressHolder(widget, role, std::move(press), std::move(selected));
}

} // namespace AccessibleControls
