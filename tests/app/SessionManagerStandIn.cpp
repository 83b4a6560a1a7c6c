/*
 * Plays the manager's side of XSMP on the event loop of the test. Socket notifiers on the
 * listening sockets accept connections, and one on each connection feeds libICE, which calls back
 * into State as clients set up, register, answer a save or leave. The public calls send one
 * message to every registered client and return at once; the answers arrive later, so the event
 * loop must run between a call and a look at the counts. State owns the connections, the clients
 * and the listening sockets, and close() is the one place where a connection is taken apart.
 */
#include "SessionManagerStandIn.h"

#include <QList>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdlib>
#include <map>

// The session library's headers define Bool, Status, True and False as macros: included last, and this
// file is compiled on its own.
#include <X11/SM/SMlib.h>

// xtrans, inside libICE: a transport left out of the listening, so nothing but the local socket takes
// connections.
extern "C" int _IceTransNoListen(const char* protocol);

using namespace Qt::StringLiterals;

// Handed to libSM and to the notifiers as a plain pointer, so it must keep its address; the
// unique_ptr in the owner sees to that.
struct SessionManagerStandIn::State {
    struct Client {
        State* state = nullptr;
        SmsConn conn = nullptr;
        // Set once the client has its id. Before that it is neither counted nor sent anything.
        bool registered = false;
    };

    QString address;
    QString problem;
    int listenCount = 0;
    IceListenObj* listening = nullptr;
    QList<QSocketNotifier*> listenWatches;
    // By ICE connection: the socket's watch, and the client once the session protocol is set up on it.
    std::map<IceConn, QSocketNotifier*> connections;
    std::map<SmsConn, std::unique_ptr<Client>> clients;
    int done = 0;
    int succeeded = 0;

    void accept(IceListenObj listen)
    {
        IceAcceptStatus status{};
        // The connection is only begun here. Its handshake, and the protocol setup that leads to
        // newClient(), are read through serve() like any later message.
        const IceConn conn = IceAcceptConnection(listen, &status);
        if (!conn)
            return;
        auto* watch = new QSocketNotifier(IceConnectionNumber(conn), QSocketNotifier::Read);
        connections[conn] = watch;
        QObject::connect(watch, &QSocketNotifier::activated, watch, [this, conn] { serve(conn); });
    }

    void serve(IceConn conn)
    {
        // Only a broken connection is closed here. When a client takes its leave, the
        // close_connection callback has already called close() within this very call, and conn
        // must not be touched again.
        if (IceProcessMessages(conn, nullptr, nullptr) == IceProcessMessagesIOError)
            close(conn);
    }

    void close(IceConn conn)
    {
        // The session layer goes first, while its ICE connection still exists: SmsCleanUp() frees
        // the SmsConn, and its map entry goes right after. A connection that never finished the
        // setup has no client, and the loop finds nothing.
        for (auto it = clients.begin(); it != clients.end(); ++it)
            if (SmsGetIceConnection(it->first) == conn) {
                SmsCleanUp(it->first);
                clients.erase(it);
                break;
            }
        if (auto found = connections.find(conn); found != connections.end()) {
            // close() may be running from this notifier's own signal, so it is silenced now and
            // deleted later by the event loop.
            found->second->setEnabled(false);
            found->second->deleteLater();
            connections.erase(found);
        }
        // Without negotiation the connection closes at once instead of first asking the client
        // whether it still needs it.
        IceSetShutdownNegotiation(conn, False);
        IceCloseConnection(conn);
    }

    static Bool anyHost(char*) { return True; }

    static Status newClient(SmsConn conn, SmPointer managerData, unsigned long* mask, SmsCallbacks* callbacks,
                            char**)
    {
        // managerData is the State given to SmsInitialize(). Each callback below gets its Client
        // instead, from which it finds its way back to the State.
        auto* state = static_cast<State*>(managerData);
        auto client = std::make_unique<Client>();
        client->state = state;
        client->conn = conn;
        // Taken before the move; the object stays where it is on the heap, so the pointer holds
        // until close() erases the entry.
        const SmPointer data = client.get();
        state->clients[conn] = std::move(client);
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
                SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
                SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
        // The callback owns the previous id and frees it unused: every client gets a new id, also
        // one that asks to resume an old one.
        callbacks->register_client.callback = [](SmsConn c, SmPointer d, char* previousId) -> Status {
            std::free(previousId);
            char* id = SmsGenerateClientID(c);
            if (!id)
                return 0;
            SmsRegisterClientReply(c, id);
            std::free(id);
            static_cast<Client*>(d)->registered = true;
            return 1;
        };
        callbacks->register_client.manager_data = data;
        // Granted at once, with no queue that lets one client at a time talk to the user.
        callbacks->interact_request.callback = [](SmsConn c, SmPointer, int) { SmsInteract(c); };
        callbacks->interact_request.manager_data = data;
        callbacks->interact_done.callback = [](SmsConn, SmPointer, Bool) {};
        callbacks->interact_done.manager_data = data;
        // A client's own wish for a save is passed over; saves begin only with saveYourself().
        callbacks->save_yourself_request.callback = [](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {};
        callbacks->save_yourself_request.manager_data = data;
        // Phase 2 is granted without waiting for the other clients to finish their first phase.
        callbacks->save_yourself_phase2_request.callback = [](SmsConn c, SmPointer) {
            SmsSaveYourselfPhase2(c);
        };
        callbacks->save_yourself_phase2_request.manager_data = data;
        callbacks->save_yourself_done.callback = [](SmsConn, SmPointer d, Bool success) {
            State* s = static_cast<Client*>(d)->state;
            // Every answer counts as done, and only a successful one as saved: two clients of
            // which one fails give done 2 and succeeded 1.
            ++s->done;
            if (success)
                ++s->succeeded;
        };
        callbacks->save_yourself_done.manager_data = data;
        callbacks->close_connection.callback = [](SmsConn c, SmPointer d, int count, char** reasons) {
            SmFreeReasons(count, reasons);
            // The ICE connection is looked up before close() runs, because close() frees c. The
            // Client behind d is gone afterwards too.
            static_cast<Client*>(d)->state->close(SmsGetIceConnection(c));
        };
        callbacks->close_connection.manager_data = data;
        callbacks->set_properties.callback = [](SmsConn, SmPointer, int count, SmProp** properties) {
            // libSM hands over the properties and the array that holds them, so both are freed
            // although nothing is kept. For the same reason get_properties answers with none.
            for (int i = 0; i < count; ++i)
                SmFreeProperty(properties[i]);
            std::free(properties);
        };
        callbacks->set_properties.manager_data = data;
        callbacks->delete_properties.callback = [](SmsConn, SmPointer, int count, char** names) {
            for (int i = 0; i < count; ++i)
                std::free(names[i]);
            std::free(names);
        };
        callbacks->delete_properties.manager_data = data;
        callbacks->get_properties.callback = [](SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); };
        callbacks->get_properties.manager_data = data;
        return 1;
    }

    template <typename Send> void toEachClient(Send send)
    {
        for (const auto& [conn, client] : clients)
            if (client->registered) {
                send(conn);
                // libICE buffers what is sent; without the flush the message could stay in this
                // process while the test waits for an answer.
                IceFlush(SmsGetIceConnection(conn));
            }
    }
};

SessionManagerStandIn::SessionManagerStandIn() : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    // libICE's own handler ends the process on a connection that broke; a client that goes is the test's
    // to see.
    IceSetIOErrorHandler([](IceConn) {});
    char error[256] = {};
    if (!SmsInitialize("vorn-tests", "1.0", &State::newClient, &s, &State::anyHost, sizeof error, error)) {
        s.problem = u"SmsInitialize: "_s + QString::fromLocal8Bit(error);
        return;
    }
    // Must come before the listening starts, as it changes which transports are opened.
    _IceTransNoListen("tcp");
    if (!IceListenForConnections(&s.listenCount, &s.listening, sizeof error, error)) {
        s.problem = u"IceListenForConnections: "_s + QString::fromLocal8Bit(error);
        return;
    }
    QStringList local;
    // Sockets of other kinds may still be in the list. They get no notifier, so nothing is ever
    // accepted on them, and they are left out of the address.
    for (int i = 0; i < s.listenCount; ++i) {
        IceSetHostBasedAuthProc(s.listening[i], &State::anyHost);
        char* id = IceGetListenConnectionString(s.listening[i]);
        const QString name = QString::fromLocal8Bit(id);
        std::free(id);
        if (!name.startsWith(u"local/"_s) && !name.startsWith(u"unix/"_s))
            continue;
        local.append(name);
        auto* watch =
            new QSocketNotifier(IceGetListenConnectionNumber(s.listening[i]), QSocketNotifier::Read);
        s.listenWatches.append(watch);
        const IceListenObj listen = s.listening[i];
        QObject::connect(watch, &QSocketNotifier::activated, watch, [&s, listen] { s.accept(listen); });
    }
    // Several addresses are joined by commas, the form in which SESSION_MANAGER lists them.
    s.address = local.join(u',');
    if (s.address.isEmpty())
        s.problem = u"no local transport to listen on"_s;
}

SessionManagerStandIn::~SessionManagerStandIn()
{
    State& s = *m_state;
    // close() removes the entry it is given, so the loop ends. The notifiers go next, before the
    // sockets they watch are closed.
    while (!s.connections.empty())
        s.close(s.connections.begin()->first);
    qDeleteAll(s.listenWatches);
    // Null when the constructor gave up before it listened.
    if (s.listening)
        IceFreeListenObjs(s.listenCount, s.listening);
}

QString SessionManagerStandIn::address() const
{
    return m_state->problem.isEmpty() ? m_state->address : QString();
}

QString SessionManagerStandIn::problem() const
{
    return m_state->problem;
}

int SessionManagerStandIn::clients() const
{
    int registered = 0;
    for (const auto& entry : m_state->clients)
        registered += entry.second->registered ? 1 : 0;
    return registered;
}

void SessionManagerStandIn::saveYourself(bool shutdown)
{
    // Reset before the messages go out. An answer does not say which save it belongs to, so the
    // last save should be fully answered before the next is asked for.
    m_state->done = 0;
    m_state->succeeded = 0;
    m_state->toEachClient([shutdown](SmsConn conn) {
        // No interaction is allowed during the save, and the last argument says that it is not a
        // hurried one.
        SmsSaveYourself(conn, SmSaveBoth, shutdown ? True : False, SmInteractStyleNone, False);
    });
}

int SessionManagerStandIn::savesDone() const
{
    return m_state->done;
}

int SessionManagerStandIn::savesSucceeded() const
{
    return m_state->succeeded;
}

void SessionManagerStandIn::saveComplete()
{
    m_state->toEachClient([](SmsConn conn) { SmsSaveComplete(conn); });
}

void SessionManagerStandIn::die()
{
    m_state->toEachClient([](SmsConn conn) { SmsDie(conn); });
}

void SessionManagerStandIn::shutdownCancelled()
{
    m_state->toEachClient([](SmsConn conn) { SmsShutdownCancelled(conn); });
}
