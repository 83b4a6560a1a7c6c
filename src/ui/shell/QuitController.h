#pragma once
// The application's one quit, held from its first request until the process ends. Every road to the end
// comes here: the tray's and the application menu's "Vorn 종료" (and any quit the toolkit is asked for,
// which is refused and taken as that request), the last window closed where no tray can bring vorn back,
// SIGTERM, SIGINT and SIGHUP, the end of the desktop session (the session manager's Die, which the toolkit
// hands on as its quit) and the display gone; a save of the session ends nothing. The quit gathers every
// document whose edits have not reached their file and waits, without holding the window, for the saves on
// their way, each window saying so, for as long as their folder answers by the shared measure of "does not
// answer" (slow is not dead), all of them together; it asks once about each edit that cannot land, with its
// reason, and only then closes the windows itself and has the event loop end. A quit nobody is there to
// answer (a signal, the session's end, the display gone) asks nothing: what has not landed within
// unattendedWaitMs() is kept aside, as "보관하고 닫기" keeps it. The user's "닫지 않기" (or "취소", or a
// place for the edits not chosen after all) takes the quit back, and with it what it let go of.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>

class DocumentRescueStrip;
class MarkdownDocumentModel;
class QElapsedTimer;
class QTimer;
class QWidget;
class QuestionWithdrawal;

class QuitController : public QObject {
    Q_OBJECT
public:
    enum class Road {
        // "Vorn 종료" in a menu, or the toolkit's own quit.
        menu,
        // The last window closed on a desktop without a tray.
        lastWindow,
        // A termination signal.
        signal,
        // The desktop session ends.
        logout,
        // The X server went away: nothing is drawn or closed any more, and the process ends with status 1.
        displayGone,
    };
    enum class Stage { idle, waiting, asking, confirming, closing };

    explicit QuitController(QObject* parent = nullptr);
    ~QuitController() override;

    // The most a quit nobody answers waits for saves on their way, from its request: the shared measure of
    // a folder that does not answer. What has not landed by then is kept aside.
    static int unattendedWaitMs();

    // Starts the quit, or, under way, goes on without asking once nobody is there to answer. `from` is the
    // window whose close asked for it.
    void request(Road road, QWidget* from = nullptr);
    Stage stage() const { return m_stage; }
    // Some document holds edits not yet in their file (nor kept aside), or a write of one is changing its
    // file: a quit now would have to wait or ask.
    static bool hasEditsToSettle();
    // The desktop session is saved (a checkpoint, or a logout not yet certain): every edit not in its file
    // is saved, or copied aside where its save cannot land, and nothing ends.
    static void keepEditsForSession();

    // Asked once every edit is settled, when the last window was closed where no tray can bring vorn back:
    // whether to quit. `withdrawal` is taken back when the quit goes on without asking; the question then
    // ends unanswered.
    std::function<bool(QWidget* window, QuestionWithdrawal& withdrawal)> confirmLastWindow;

signals:
    void stageChanged(Stage stage);
    // Every edit is settled and the windows are closed: the event loop is to end with `status` (the
    // application ends it).
    void ended(int status);
    // The quit waits for the saves of documents whose window closed before it (named by file), which no
    // window can say; empty once it no longer does.
    void waitingForClosedWindows(const QStringList& documents);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setStage(Stage stage);
    void queueStep();
    // Looks at every document again: waits, asks, keeps aside, or goes on to the end.
    void step();
    void watch(MarkdownDocumentModel* doc);
    void ask(DocumentRescueStrip& strip, bool silent);
    // Every edit is settled: the last window's question, then the end.
    void finish();
    void takeBack();
    void close();
    void setUnseen(QStringList names);

    Stage m_stage = Stage::idle;
    Road m_road = Road::menu;
    bool m_unattended = false;
    bool m_displayGone = false;
    QPointer<QWidget> m_from;
    QElapsedTimer* m_since = nullptr;
    // Looks again while saves are on their way: a folder's silence is told by no signal of the document's
    // own when another document's job on its lane was given up on.
    QTimer* m_poll = nullptr;
    bool m_stepQueued = false;
    // The question up now, taken back once the quit goes on without asking.
    QPointer<QuestionWithdrawal> m_question;
    QSet<MarkdownDocumentModel*> m_watched;
    QStringList m_unseen;
};
