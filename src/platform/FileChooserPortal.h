#pragma once
// The desktop's own file chooser, asked over D-Bus through the XDG desktop portal
// (org.freedesktop.portal.FileChooser). The chooser runs in the portal's process, so no folder the user
// browses or types is looked into by vorn. One object puts one question and hears its answer through the
// portal's Response signal, never blocking the thread it lives on. A chooser left by its Cancel, by Escape or
// by its window's close is a cancel (the GTK backend answers the last two as ended otherwise); where no
// portal is there, or the call fails (an error, the portal gone, no reply in time), the answer says so and
// the asker shows a chooser of its own. Whether a portal is there, and which version of the chooser it
// serves, is asked once and kept until its owner on the bus changes or a question finds it gone; a probe that
// got no reply in time is not kept. What it notes goes to the "vorn.filechooser" logging category, whose info
// lines are off unless QT_LOGGING_RULES turns them on: what the user must know is said in the window.

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QDBusServiceWatcher;

Q_DECLARE_LOGGING_CATEGORY(lcFileChooser)

struct FileChooserQuestion {
    enum class Kind { open, save };
    Kind kind = Kind::open;
    // The window the chooser belongs to, as the portal names it ("x11:<hex id>"); empty for none.
    QString parentWindow;
    QString title;
    QString acceptLabel;
    // Folders instead of files, and several at once (open questions).
    bool directory = false;
    bool multiple = false;
    // Where the chooser opens; empty leaves it to the chooser.
    QString currentFolder;
    // The name proposed (save questions).
    QString currentName;
};

struct FileChooserAnswer {
    // unavailable: no portal is there to ask; failed: the question's call to the portal failed (its error
    // reply, the portal gone before it answered, no reply in time). A chooser ended otherwise than by a
    // choice (its Cancel, Escape, its window closed) is cancelled.
    enum class Kind { chosen, cancelled, unavailable, failed };
    Kind kind = Kind::cancelled;
    // Local paths, for chosen.
    QStringList paths;
};

class FileChooserPortal : public QObject {
    Q_OBJECT
public:
    // On busForQuestions().
    explicit FileChooserPortal(QObject* parent = nullptr);
    FileChooserPortal(const QDBusConnection& bus, QObject* parent = nullptr);
    // A question still out is taken back.
    ~FileChooserPortal() override;

    // Whether a portal's file chooser answers on the bus: `then` gets the interface's version, 0 when none
    // answers within takesQuestionWithinMs(). Asked of the bus once and kept: a later probe is answered from
    // what is known, or with the one asked meanwhile; a probe that got no reply in time (a portal still
    // starting) is asked again by the next. Called later, on this thread, unless this object is gone.
    void probe(std::function<void(uint version)> then);
    // Puts the question; answered() follows once (unavailable when no portal took it).
    void ask(const FileChooserQuestion& question);
    // Takes the question back: the chooser goes, and nothing more is answered.
    void withdraw();

    // The first version of the interface whose open question takes a folder to open in.
    static constexpr uint openTakesFolderSince = 4;
    // How long the portal may take to take a question before it is held to be not there: the bus's own limit
    // for a reply (-1); tests shorten it.
    static int& takesQuestionWithinMs();
    // Forgets what is known of the portal on the bus questions go to: the next probe asks again.
    static void forgetVersion();
    // The portal's name for an X11 window.
    static QString x11Parent(quintptr windowId);
    // The bus questions go to: the session bus unless a private bus's address is given ("" puts it back).
    static void setBusAddress(const QString& address);
    static QDBusConnection busForQuestions();

signals:
    void answered(const FileChooserAnswer& answer);

private slots:
    void takeResponse(uint response, const QVariantMap& results);

private:
    void finish(const FileChooserAnswer& answer);
    void listenOn(const QString& handle);
    void closeRequest();
    void watchOwner();
    void portalGone();

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_ownerWatch = nullptr;
    QString m_handle;
    bool m_out = false;
};
