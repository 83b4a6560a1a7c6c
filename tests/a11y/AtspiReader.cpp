/*
 * Asks the accessibility bus about this process's own windows and gathers the focus and name
 * signals sent there. Queries go through one asynchronous call helper that keeps the event loop
 * turning, because the bridge answers on the thread that asks; failures come back as empty values.
 * The reader is made once, after the registry lists an application with this process's id.
 * Listening is a bracket: listenForFocus subscribes and registers, stopListening undoes both, and
 * each waits until the way keys are delivered shows that the bridge has noticed.
 */
#include "AtspiReader.h"

#include "support/Wait.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString accessible = u"org.a11y.atspi.Accessible"_s;
// Only a bound for a peer that never answers (the registry is a process of its own).
constexpr int callTimeoutMs = TestWait::childTimeoutMs;

// Reads one "(so)" structure and leaves the cursor just past it, so a loop over an array can call
// this until atEnd().
AtspiNode nodeIn(const QDBusArgument& arg)
{
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    return {service, path.path()};
}

// An "a(so)" answer.
QList<AtspiNode> nodesIn(const QVariant& value)
{
    // Stays empty when the value holds no D-Bus argument, as after a failed call.
    QList<AtspiNode> nodes;
    const auto arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd())
        nodes.append(nodeIn(arg));
    arg.endArray();
    return nodes;
}

// Sends one method call and returns the reply or an error message; callers tell them apart by
// type(). Inside AtspiReader it needs the leading "::", since the member of the same name hides
// it.
QDBusMessage call(const QDBusConnection& bus, const AtspiNode& node, const QString& interface,
                  const QString& method, const QList<QVariant>& args = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    message.setArguments(args);
    // The bridge answers on this thread: the loop runs while the answer is awaited. Not inside Qt's blocking
    // call with the loop running, which misses an answer that comes as it starts to wait and then waits for
    // ever, past its own time limit.
    const QDBusPendingCall pending = bus.asyncCall(message, callTimeoutMs);
    // The wait is 5 s longer than the call's own limit, so normally the bus reports its timeout
    // first and this error is only a fallback.
    if (!TestWait::until([&] { return pending.isFinished(); }, callTimeoutMs + 5000))
        return QDBusMessage::createError(QDBusError::Timeout, u"no answer"_s);
    return pending.reply();
}

} // namespace

AtspiReader::AtspiReader(const QDBusConnection& bus, const QString& service)
    : m_bus(bus), m_service(service), m_focusEvents(new FocusEvents)
{}

void FocusEvents::stateChanged(const QDBusMessage& message)
{
    // object:state-changed:focused, detail 1 when the node gained it.
    const QList<QVariant> args = message.arguments();
    // A loss of focus comes as the same signal with detail 0 and is dropped. A gain goes into both
    // lists, so `told` keeps its place among the name changes.
    if (args.size() >= 2 && args.at(0).toString() == u"focused"_s && args.at(1).toInt() == 1) {
        nodes.append({message.service(), message.path()});
        told.append({AtspiEvent::Kind::focus, nodes.constLast(), {}});
    }
}

void FocusEvents::propertyChanged(const QDBusMessage& message)
{
    // object:property-change:accessible-name, the new name in the value.
    const QList<QVariant> args = message.arguments();
    // The new name is the fourth argument, wrapped in a D-Bus variant, hence the size check and
    // the unwrapping.
    if (args.size() >= 4 && args.at(0).toString() == u"accessible-name"_s)
        told.append({AtspiEvent::Kind::name,
                     {message.service(), message.path()},
                     args.at(3).value<QDBusVariant>().variant().toString()});
}

namespace {

const AtspiNode registry{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/registry"_s};
const QString registryInterface = u"org.a11y.atspi.Registry"_s;
const QString focusEvent = u"object:state-changed:focused"_s;
const QString nameEvent = u"object:property-change:accessible-name"_s;
// A drop-down's new choice is told as its new name to whoever listens for changed values.
const QString valueEvent = u"object:value-changed"_s;

// Tells the registry a screen reader listens to `event`.
void registerEvent(const QDBusConnection& bus, const QString& event)
{
    // The form with one argument is tried first; if the registry answers with an error, the event
    // is registered again with an empty list and an empty string added.
    if (::call(bus, registry, registryInterface, u"RegisterEvent"_s, {event}).type() !=
        QDBusMessage::ReplyMessage)
        ::call(bus, registry, registryInterface, u"RegisterEvent"_s, {event, QStringList(), QString()});
}

// Whether a key sent to a widget reaches it before the call returns: not while the bridge hands keys to
// the registry first.
bool keysArriveAtOnce()
{
    class Probe : public QWidget {
    public:
        bool pressed = false;

    protected:
        void keyPressEvent(QKeyEvent*) override { pressed = true; }
    };
    Probe probe;
    // The probe counts as shown for Qt without appearing on the screen.
    probe.setAttribute(Qt::WA_DontShowOnScreen);
    probe.show();
    QTest::keyClick(&probe, Qt::Key_A);
    // Read before the loop runs again: a key held back for the registry would also set the flag,
    // only later.
    const bool atOnce = probe.pressed;
    // Lets a held-back key come through while the probe still exists, as it is destroyed on
    // return.
    TestWait::spin(50);
    return atOnce;
}

} // namespace

void AtspiReader::listenForFocus()
{
    // A second call changes nothing, so one stopListening() ends the listening however often it
    // was begun.
    if (m_listening)
        return;
    m_listening = true;
    // Empty service and path match every sender and object. The slots are connected before the
    // events are registered, so no signal falls between the two steps.
    m_bus.connect(QString(), QString(), u"org.a11y.atspi.Event.Object"_s, u"StateChanged"_s, m_focusEvents,
                  SLOT(stateChanged(QDBusMessage)));
    m_bus.connect(QString(), QString(), u"org.a11y.atspi.Event.Object"_s, u"PropertyChange"_s, m_focusEvents,
                  SLOT(propertyChanged(QDBusMessage)));
    // A screen reader tells the registry what it listens to; the bridge sends only what someone hears.
    registerEvent(m_bus, focusEvent);
    registerEvent(m_bus, nameEvent);
    registerEvent(m_bus, valueEvent);
    // The bridge asks the registry again when told of the new listener: it then holds keys back.
    TestWait::until([] { return !keysArriveAtOnce(); }, 10000);
    // Drops what was told during the setup, so the lists start with what the caller does next.
    forgetFocusEvents();
}

void AtspiReader::stopListening()
{
    if (!m_listening)
        return;
    m_listening = false;
    ::call(m_bus, registry, registryInterface, u"DeregisterEvent"_s, {focusEvent});
    ::call(m_bus, registry, registryInterface, u"DeregisterEvent"_s, {nameEvent});
    ::call(m_bus, registry, registryInterface, u"DeregisterEvent"_s, {valueEvent});
    // The arguments must match those of connect() for the subscription to be found.
    m_bus.disconnect(QString(), QString(), u"org.a11y.atspi.Event.Object"_s, u"StateChanged"_s, m_focusEvents,
                     SLOT(stateChanged(QDBusMessage)));
    m_bus.disconnect(QString(), QString(), u"org.a11y.atspi.Event.Object"_s, u"PropertyChange"_s,
                     m_focusEvents, SLOT(propertyChanged(QDBusMessage)));
    // Until the bridge stops asking the registry, keys sent by a later test would still arrive
    // late.
    TestWait::until([] { return keysArriveAtOnce(); }, 10000);
    forgetFocusEvents();
}

AtspiReader* AtspiReader::instance()
{
    // Runs once per process, and its result is kept even when it is nullptr: a failed start is not
    // tried again.
    static AtspiReader* reader = []() -> AtspiReader* {
        // The platform makes its bridge when accessibility is first asked about.
        QAccessible::isActive();
        // A blocking call will do here, since the bus launcher is another process and does not
        // need this thread's loop to answer.
        const QDBusMessage address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s,
                                           u"GetAddress"_s),
            QDBus::Block, callTimeoutMs);
        if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
            return nullptr;
        // A named connection of the reader's own, so its calls reach the bridge over the bus as
        // those of another client would.
        const QDBusConnection bus =
            QDBusConnection::connectToBus(address.arguments().first().toString(), u"vorn-atspi-reader"_s);
        if (!bus.isConnected())
            return nullptr;
        // The registry lists every application the bridge has embedded; this one is of this process.
        const AtspiNode desktop{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s};
        QString service;
        // Registration happens while the loop runs, so the list is asked for repeatedly. The bus
        // tells which process owns each service; a failed lookup gives 0, which is not this
        // process's id.
        TestWait::until([&] {
            const QDBusMessage apps = ::call(bus, desktop, accessible, u"GetChildren"_s);
            if (apps.type() == QDBusMessage::ReplyMessage)
                for (const AtspiNode& app : nodesIn(apps.arguments().value(0)))
                    if (bus.interface()->servicePid(app.service).value() == uint(getpid()))
                        service = app.service;
            return !service.isEmpty();
        });
        return service.isEmpty() ? nullptr : new AtspiReader(bus, service);
    }();
    return reader;
}

AtspiNode AtspiReader::nodeOf(QObject* object) const
{
    // A null object, or one without an accessibility interface, gives a null node.
    QAccessibleInterface* face = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    if (!face)
        return {};
    // The bridge's path for an interface is made of the interface's id.
    return {m_service, u"/org/a11y/atspi/accessible/"_s + QString::number(QAccessible::uniqueId(face))};
}

QList<QVariant> AtspiReader::call(const AtspiNode& node, const QString& interface, const QString& method,
                                  const QList<QVariant>& args) const
{
    // An error or a timeout becomes an empty list. Callers take value(0) of it, which is then an
    // invalid QVariant and turns into an empty string, 0 or a null node.
    const QDBusMessage reply = ::call(m_bus, node, interface, method, args);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>();
}

QVariant AtspiReader::property(const AtspiNode& node, const QString& interface, const QString& name) const
{
    const QList<QVariant> reply =
        call(node, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {interface, name});
    // Get answers with a variant around the value, so one layer is taken off here.
    return reply.isEmpty() ? QVariant() : reply.first().value<QDBusVariant>().variant();
}

QString AtspiReader::name(const AtspiNode& node) const
{
    return property(node, accessible, u"Name"_s).toString();
}

QString AtspiReader::description(const AtspiNode& node) const
{
    return property(node, accessible, u"Description"_s).toString();
}

QString AtspiReader::roleName(const AtspiNode& node) const
{
    return call(node, accessible, u"GetRoleName"_s).value(0).toString();
}

bool AtspiReader::has(const AtspiNode& node, State state) const
{
    const QList<QVariant> reply = call(node, accessible, u"GetState"_s);
    if (reply.isEmpty())
        return false;
    // The states are a bit set in 32-bit words. The list may arrive still marshalled or already
    // converted, and both are read.
    QList<uint> words;
    if (reply.first().canConvert<QDBusArgument>())
        reply.first().value<QDBusArgument>() >> words;
    else
        words = reply.first().value<QList<uint>>();
    // State n is bit n % 32 of word n / 32: showing, 25, is bit 25 of word 0, and a state 40 would
    // be bit 8 of word 1. A word the answer lacks counts as not set.
    const int word = int(state) / 32;
    return word < words.size() && (words.at(word) >> (int(state) % 32) & 1u) != 0;
}

QList<AtspiNode> AtspiReader::children(const AtspiNode& node) const
{
    return nodesIn(call(node, accessible, u"GetChildren"_s).value(0));
}

AtspiNode AtspiReader::parent(const AtspiNode& node) const
{
    // A structure inside a variant stays a QDBusArgument until it is read; after a failed call
    // there is none, and the parent is a null node.
    const QVariant parent = property(node, accessible, u"Parent"_s);
    return parent.canConvert<QDBusArgument>() ? nodeIn(parent.value<QDBusArgument>()) : AtspiNode{};
}

QList<AtspiNode> AtspiReader::labelledBy(const AtspiNode& node) const
{
    constexpr uint labelledByRelation = 2;
    QList<AtspiNode> labels;
    // The answer is an array of relations, each a type number followed by an array of target
    // nodes.
    const auto arg = call(node, accessible, u"GetRelationSet"_s).value(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        uint type = 0;
        arg.beginStructure();
        arg >> type;
        arg.beginArray();
        while (!arg.atEnd()) {
            // Targets of other relations are read too and then dropped, because only reading moves
            // the cursor to the end of the inner array.
            const AtspiNode target = nodeIn(arg);
            if (type == labelledByRelation)
                labels.append(target);
        }
        arg.endArray();
        arg.endStructure();
    }
    arg.endArray();
    return labels;
}

std::optional<QString> AtspiReader::text(const AtspiNode& node) const
{
    const QString textInterface = u"org.a11y.atspi.Text"_s;
    // Asked first so that a node without text gives nullopt, while one with empty text gives an
    // empty string.
    if (!call(node, accessible, u"GetInterfaces"_s).value(0).toStringList().contains(textInterface))
        return std::nullopt;
    // The end offset is exclusive: for "abc" the count is 3 and the range 0 to 3 is the whole
    // text.
    const int count = property(node, textInterface, u"CharacterCount"_s).toInt();
    return call(node, textInterface, u"GetText"_s, {0, count}).value(0).toString();
}

QString AtspiReader::selectedText(const AtspiNode& node) const
{
    const QString textInterface = u"org.a11y.atspi.Text"_s;
    // Selection 0 is the first one, answered as two separate values, start and end. A failed call
    // has neither and gives an empty string.
    const QList<QVariant> range = call(node, textInterface, u"GetSelection"_s, {0});
    if (range.size() < 2)
        return {};
    return call(node, textInterface, u"GetText"_s, {range.at(0).toInt(), range.at(1).toInt()})
        .value(0)
        .toString();
}

void AtspiReader::select(const AtspiNode& node, int start, int end) const
{
    // Changes selection 0, the one selectedText() reads.
    call(node, u"org.a11y.atspi.Text"_s, u"SetSelection"_s, {0, start, end});
}

QStringList AtspiReader::actions(const AtspiNode& node) const
{
    const QString actionInterface = u"org.a11y.atspi.Action"_s;
    QStringList names;
    // A node without actions, or a failed call, gives 0 and so an empty list. The names stand in
    // index order, which doAction() relies on.
    const int count = property(node, actionInterface, u"NActions"_s).toInt();
    for (int i = 0; i < count; ++i)
        names.append(call(node, actionInterface, u"GetName"_s, {i}).value(0).toString());
    return names;
}

void AtspiReader::doAction(const AtspiNode& node, const QString& name) const
{
    // The bus takes an index, so the name is looked up first. An unknown name does nothing, and of
    // equal names the first is done.
    const qsizetype at = actions(node).indexOf(name);
    if (at >= 0)
        call(node, u"org.a11y.atspi.Action"_s, u"DoAction"_s, {int(at)});
}

AtspiNode AtspiReader::cellAt(const AtspiNode& table, int row, int column) const
{
    const QVariant cell =
        call(table, u"org.a11y.atspi.Table"_s, u"GetAccessibleAt"_s, {row, column}).value(0);
    return cell.canConvert<QDBusArgument>() ? nodeIn(cell.value<QDBusArgument>()) : AtspiNode{};
}

QList<AtspiNode> AtspiReader::showingTree(const AtspiNode& root) const
{
    // The root is taken without asking for its state. A child that is not showing is left out with
    // its whole subtree, even if something below it claims to show. Each node costs several bus
    // calls.
    QList<AtspiNode> nodes{root};
    for (const AtspiNode& child : children(root))
        if (has(child, State::showing))
            nodes += showingTree(child);
    return nodes;
}

std::optional<AtspiNode> AtspiReader::focused(const AtspiNode& root) const
{
    // Parents come before their children in the walk, so the last match wins: if a list and a row
    // in it both claim the focus, the row is returned.
    std::optional<AtspiNode> innermost;
    for (const AtspiNode& node : showingTree(root))
        if (has(node, State::focused))
            innermost = node;
    return innermost;
}

QString AtspiReader::describe(const AtspiNode& node) const
{
    QString text = roleName(node) + u" '"_s + name(node) + u"'"_s;
    // The class of the object behind it, where this process made it, so a message says which widget it is.
    bool isId = false;
    // The last part of the path is the interface's id, as nodeOf() builds it. A path ending in
    // "root" is no number and gets no class name; neither does a node of another service, whose
    // ids mean nothing in this process.
    const auto id = QAccessible::Id(node.path.section(u'/', -1).toUInt(&isId));
    if (QAccessibleInterface* face =
            isId && node.service == m_service ? QAccessible::accessibleInterface(id) : nullptr)
        if (QObject* object = face->object())
            text += u" ("_s + QString::fromLatin1(object->metaObject()->className()) + u")"_s;
    return text;
}
