#pragma once
// The desktop's own file chooser, asked over D-Bus through the XDG desktop portal
// (org.freedesktop.portal.FileChooser). The chooser runs in the portal's process, so no folder the user
// browses or types is looked into by vorn. One object puts one question and hears its answer through the
// portal's Response signal, never blocking the thread it lives on; where no portal takes the question (the
// bus says none is there, or none replies at all), or the portal could not show its chooser, the answer says
// so and the asker shows a chooser of its own. Whether a portal is there, and which version of the chooser
// it serves, is asked once and kept until its owner on the bus changes or a question finds it gone.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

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
    // unavailable: no portal took the question; failed: the portal took it but ended it otherwise than
    // chosen or cancelled (its chooser could not be shown).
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
    // what is known, or with the one asked meanwhile. Called later, on this thread, unless this object is
    // gone.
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

    QDBusConnection m_bus;
    QString m_handle;
    bool m_out = false;
};
