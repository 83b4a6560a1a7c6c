#pragma once
// Reads this program's own windows over the accessibility bus as a screen reader does: what a name, a
// role, a state, a "labelled by" relation or a text is comes from Qt's bridge, not from the accessibility
// interfaces of this process. Each call is a D-Bus call the bridge answers on this thread, so the event
// loop runs while it waits.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QObject;

struct AtspiNode {
    QString service;
    QString path;
    bool isNull() const { return service.isEmpty() || path.isEmpty(); }
    bool operator==(const AtspiNode&) const = default;
};

// One thing the bridge told a listener: a node took the focus, or a node's name became `name`.
struct AtspiEvent {
    enum class Kind { focus, name };
    Kind kind;
    AtspiNode node;
    QString name;
};

// Gathers the bridge's "this node took the focus" and "this node's name is now" signals, as a screen
// reader hears them.
class FocusEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QList<AtspiNode> nodes;
    // Focus and name changes in the order they were told.
    QList<AtspiEvent> told;

public slots:
    void stateChanged(const QDBusMessage& message);
    void propertyChanged(const QDBusMessage& message);
};

class AtspiReader {
public:
    // AT-SPI's numbers for the states read here.
    enum class State { focusable = 11, focused = 12, selected = 23, showing = 25 };

    // The reader of this process once the bridge has registered the application, else nullptr.
    static AtspiReader* instance();

    // The node the bridge gives the object's accessibility interface.
    AtspiNode nodeOf(QObject* object) const;

    QString name(const AtspiNode& node) const;
    QString description(const AtspiNode& node) const;
    QString roleName(const AtspiNode& node) const;
    bool has(const AtspiNode& node, State state) const;
    QList<AtspiNode> children(const AtspiNode& node) const;
    AtspiNode parent(const AtspiNode& node) const;
    // The nodes of the node's "labelled by" relation.
    QList<AtspiNode> labelledBy(const AtspiNode& node) const;
    // The whole text of the node's text interface; nullopt when it offers none.
    std::optional<QString> text(const AtspiNode& node) const;
    // The text of the node's first selection, and a selection made from `start` to `end`.
    QString selectedText(const AtspiNode& node) const;
    void select(const AtspiNode& node, int start, int end) const;
    // The names of the node's actions, and doing the one of that name, as a screen reader's command does.
    QStringList actions(const AtspiNode& node) const;
    void doAction(const AtspiNode& node, const QString& name) const;
    // The cell of a table node at `row` and `column`.
    AtspiNode cellAt(const AtspiNode& table, int row, int column) const;

    // The node itself and every showing node below it, depth first.
    QList<AtspiNode> showingTree(const AtspiNode& root) const;
    // The innermost showing node below `root` (or `root` itself) that says it holds the focus.
    std::optional<AtspiNode> focused(const AtspiNode& root) const;
    // "role 'name' (class)", for messages.
    QString describe(const AtspiNode& node) const;

    // From listenForFocus() to stopListening(), the nodes the bridge says took the focus, oldest first, as
    // a screen reader registered for focus changes hears them; a node that gains the focus without a
    // signal is never spoken. Each call waits until the bridge knows. While someone listens, the bridge
    // hands every key to the registry first and delivers it once answered: a key sent meanwhile acts a
    // moment later, not before the call that sent it returns.
    void listenForFocus();
    void stopListening();
    const QList<AtspiNode>& focusEvents() const { return m_focusEvents->nodes; }
    // Meanwhile also the names the bridge told of as changed, in order with the focus changes: a screen
    // reader keeps a node's name as it was last told, and says that name when the node takes the focus.
    const QList<AtspiEvent>& toldEvents() const { return m_focusEvents->told; }
    void forgetFocusEvents()
    {
        m_focusEvents->nodes.clear();
        m_focusEvents->told.clear();
    }

private:
    AtspiReader(const QDBusConnection& bus, const QString& service);
    QList<QVariant> call(const AtspiNode& node, const QString& interface, const QString& method,
                         const QList<QVariant>& args = {}) const;
    QVariant property(const AtspiNode& node, const QString& interface, const QString& name) const;

    QDBusConnection m_bus;
    QString m_service;
    FocusEvents* m_focusEvents = nullptr;
    bool m_listening = false;
};
