#pragma once
// A desktop portal's file chooser of the test's own (org.freedesktop.portal.FileChooser), on a private
// session bus that activates nothing: the bus's configuration names no service folder, and the stand-in takes
// the portal's name on it directly. Each question is recorded with the options it came with, and answered
// with chosen paths or a cancel, at once when the answer was given in advance, else when the test gives it.
// Made absent, the bus has no portal at all. While it lives, vorn's file questions go to its bus.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <deque>
#include <memory>
#include <optional>

class PortalRequestStandIn;
class PortalFileChooserStandIn;

class PortalStandIn {
public:
    struct Options {
        // Whether a portal is on the bus at all.
        bool present = true;
        // The version of the file chooser interface it says it serves.
        uint version = 4;
        // Whether it says its version only once the test lets it (sayVersion()), as a portal slow to start.
        bool holdsVersion = false;
    };
    struct Asked {
        QString method; // "OpenFile" or "SaveFile"
        QString parentWindow;
        QString title;
        QVariantMap options;
        QString handle;
        // The folder and name it was asked to open in and propose, read from the options.
        QString currentFolder() const;
        QString currentName() const { return options.value(QStringLiteral("current_name")).toString(); }
        bool flag(const char* name) const { return options.value(QString::fromLatin1(name)).toBool(); }
    };
    // Chosen paths, or none for a cancel.
    using Answer = std::optional<QStringList>;

    PortalStandIn() : PortalStandIn(Options{}) {}
    explicit PortalStandIn(Options options);
    ~PortalStandIn();
    PortalStandIn(const PortalStandIn&) = delete;
    PortalStandIn& operator=(const PortalStandIn&) = delete;

    // Empty when the bus and the stand-in run, else what did not start.
    QString problem() const { return m_problem; }
    QString address() const { return m_address; }

    // The next question is answered so as soon as it comes.
    void answerNext(Answer answer) { m_next.push_back(std::move(answer)); }
    // The oldest question still open is answered so.
    void answer(const Answer& answer);
    // The oldest question still open ends with `response` (2: ended otherwise, as the GTK backend answers a
    // chooser left by Escape or by its window's close).
    void end(uint response);
    // From now on a question's call is answered with the error `name` (none: taken again), as a portal that
    // cannot show its chooser fails the call.
    void failQuestions(const QString& name) { m_failWith = name; }
    // The version asked for so far, held until now, is said; and from now on at once.
    void sayVersion();
    // The portal leaves the bus, as one that ended: what asks it from now on is told no one is there.
    void vanish();
    // How often the chooser's version was asked for.
    int versionAsked() const { return m_versionAsked; }
    int openQuestions() const;
    // From now on a question gets no reply at all, as from a portal that has stopped.
    void holdReplies(bool hold) { m_holdReplies = hold; }

    const QList<Asked>& asked() const { return m_asked; }
    // The handles of the questions the asker took back.
    const QStringList& closed() const { return m_closed; }

private:
    friend class PortalFileChooserStandIn;
    friend class PortalRequestStandIn;
    QString take(const QString& method, const QString& parentWindow, const QString& title,
                 const QVariantMap& options, const QString& sender);
    void respond(const QString& handle, const Answer& answer);
    void respond(const QString& handle, uint response, const QStringList& paths);

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    QString m_problem;
    std::unique_ptr<PortalFileChooserStandIn> m_service;
    std::deque<Answer> m_next;
    QStringList m_open;
    bool m_holdReplies = false;
    QString m_failWith;
    QList<Asked> m_asked;
    QStringList m_closed;
    int m_versionAsked = 0;
};
