/*
 * Walks the accessibility tree over D-Bus with blocking calls. A search begins at the registry's
 * root, whose children are the applications, and goes down depth first, reading an object's box,
 * role and name before a predicate judges it. Finding by role and name and finding the focus share
 * that walk and differ in the predicate. A failed or empty reply becomes an empty value, false or
 * no object, so callers cannot tell a failure from an absence.
 */
#include "AccessibleTree.h"

#include "support/Wait.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

const QString kAccessible = u"org.a11y.atspi.Accessible"_s;
// Only a bound for an application that never answers: how soon it answers, a test that cares measures.
constexpr int kCallMs = TestWait::childTimeoutMs;

QString connectionName()
{
    // Qt hands back the existing connection when a name is used again, so two trees with one name
    // would share a connection and the first destroyed would take the name from the other. The
    // counter gives accessible-tree-1, accessible-tree-2 and so on.
    static std::atomic<int> made = 0;
    return u"accessible-tree-"_s + QString::number(++made);
}

} // namespace

// `m_bus` is opened under `m_name`, so the name has to stay declared before the connection in the
// class.
AccessibleTree::AccessibleTree(const QString& busAddress)
    : m_name(connectionName()), m_bus(QDBusConnection::connectToBus(busAddress, m_name))
{}

AccessibleTree::~AccessibleTree()
{
    // Drops the name from Qt's table. The connection itself closes once `m_bus`, the reference
    // still held here, is destroyed after this body.
    QDBusConnection::disconnectFromBus(m_name);
}

// A failed call gives an empty list, which the search treats as an object without children.
QList<AccessibleTree::Ref> AccessibleTree::children(const Ref& ref) const
{
    const QDBusMessage reply =
        m_bus.call(QDBusMessage::createMethodCall(ref.service, ref.path, kAccessible, u"GetChildren"_s),
                   QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QList<Ref> found;
    // Has to be const: on a const QDBusArgument these calls read the reply, while the non-const
    // ones begin writing a new argument. The reply is an array of pairs, service name and object
    // path.
    const auto list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Ref child;
        QDBusObjectPath path;
        list.beginStructure();
        list >> child.service >> path;
        list.endStructure();
        child.path = path.path();
        found.append(child);
    }
    list.endArray();
    return found;
}

// Suits methods that take no arguments and return a string. An empty result means either an empty
// string or a failed call.
QString AccessibleTree::call(const Ref& ref, const QString& interface, const QString& method) const
{
    const QDBusMessage reply = m_bus.call(
        QDBusMessage::createMethodCall(ref.service, ref.path, interface, method), QDBus::Block, kCallMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().constFirst().toString()
               : QString();
}

// Tests a parent before its children and returns the first match, so an outer object hides a
// matching one inside it. An application is neither measured nor tested itself; the walk goes
// straight to its children.
std::optional<AccessibleObject>
AccessibleTree::search(const Ref& ref, const std::function<bool(const AccessibleObject&)>& wanted,
                       bool isApplication) const
{
    AccessibleObject object{ref.service, ref.path, {}, {}, {}};
    if (!isApplication) {
        QDBusMessage extents = QDBusMessage::createMethodCall(ref.service, ref.path,
                                                              u"org.a11y.atspi.Component"_s, u"GetExtents"_s);
        // The unsigned suffix matters, as D-Bus signatures tell signed from unsigned and the
        // method takes an unsigned coordinate type.
        extents << 0U; // screen coordinates
        const QDBusMessage reply = m_bus.call(extents, QDBus::Block, kCallMs);
        // An object that cannot give its box ends this branch, its children included, just as an
        // empty box does below.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        int x = 0, y = 0, width = 0, height = 0;
        const auto box = reply.arguments().constFirst().value<QDBusArgument>();
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        // Nothing of what is not on the screen is read further.
        if (width <= 0 || height <= 0)
            return std::nullopt;
        object.extents = QRect(x, y, width, height);
        object.role = call(ref, kAccessible, u"GetRoleName"_s);
        QDBusMessage name = QDBusMessage::createMethodCall(ref.service, ref.path,
                                                           u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        // The name is a property and not a method, so it is asked through Get, whose reply wraps
        // the value in a variant that has to be opened first. If this fails the name stays empty
        // and the object is still tested.
        name << kAccessible << u"Name"_s;
        const QDBusMessage named = m_bus.call(name, QDBus::Block, kCallMs);
        if (named.type() == QDBusMessage::ReplyMessage && !named.arguments().isEmpty())
            object.name = named.arguments().constFirst().value<QDBusVariant>().variant().toString();
        if (wanted(object))
            return object;
    }
    for (const Ref& child : children(ref))
        if (std::optional<AccessibleObject> found = search(child, wanted, false))
            return found;
    return std::nullopt;
}

std::optional<AccessibleObject> AccessibleTree::find(const QString& role, const QString& name,
                                                     bool prefix) const
{
    const Ref registry{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s};
    // Capturing by reference is fine because the search runs to its end before this function
    // returns. An empty name with `prefix` matches on the role alone.
    const auto wanted = [&](const AccessibleObject& object) {
        return object.role == role && (prefix ? object.name.startsWith(name) : object.name == name);
    };
    for (const Ref& application : children(registry))
        if (std::optional<AccessibleObject> found = search(application, wanted, true))
            return found;
    return std::nullopt;
}

bool AccessibleTree::hasState(const AccessibleObject& object, int state) const
{
    const QDBusMessage reply =
        m_bus.call(QDBusMessage::createMethodCall(object.service, object.path, kAccessible, u"GetState"_s),
                   QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Two words of bits, the state's number counted from the first word's lowest bit.
    QList<uint> words;
    reply.arguments().constFirst().value<QDBusArgument>() >> words;
    // State 12 is word 0, bit 12; state 40 would be word 1, bit 8. A reply with too few words
    // counts as the state not being set.
    const qsizetype word = state / 32;
    return word < words.size() && (words.at(word) >> (state % 32)) & 1U;
}

std::optional<AccessibleObject> AccessibleTree::focused() const
{
    // The state's number in the accessibility bus's list of states.
    constexpr int focusedState = 12;
    const Ref registry{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s};
    // Costs one more call for each object on the screen that the walk reaches, on top of those for
    // box, role and name.
    const auto wanted = [&](const AccessibleObject& object) { return hasState(object, focusedState); };
    for (const Ref& application : children(registry))
        if (std::optional<AccessibleObject> found = search(application, wanted, true))
            return found;
    return std::nullopt;
}

QString AccessibleTree::text(const AccessibleObject& object) const
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(object.service, object.path, u"org.a11y.atspi.Text"_s, u"GetText"_s);
    // Start and end offsets, where -1 stands for the end of the text.
    get << 0 << -1;
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, kCallMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().constFirst().toString()
               : QString();
}

// Blocks until the reply or the time limit, so a caller can time it to see how quickly the
// application responds. An empty role name counts as no answer.
bool AccessibleTree::answers(const AccessibleObject& object) const
{
    return !call({object.service, object.path}, kAccessible, u"GetRoleName"_s).isEmpty();
}
