#include "QuitController.h"

#include "ui/kit/Dialogs.h"
#include "ui/kit/QuitInProgress.h"
#include "ui/markdown/DocumentRescueStrip.h"

#include <core/projects/ProjectFolder.h>
#include <markdown/DocumentPaths.h>
#include <markdown/MarkdownDocumentModel.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace {

// Looked at again this often while saves are on their way.
constexpr int pollMs = 100;

bool nobodyAnswers(QuitController::Road road)
{
    return road == QuitController::Road::signal || road == QuitController::Road::logout ||
           road == QuitController::Road::displayGone;
}

QHash<MarkdownDocumentModel*, DocumentRescueStrip*> stripsByDocument()
{
    QHash<MarkdownDocumentModel*, DocumentRescueStrip*> strips;
    for (QWidget* window : QApplication::topLevelWidgets())
        for (DocumentRescueStrip* strip : window->findChildren<DocumentRescueStrip*>())
            if (strip->document())
                strips.insert(strip->document(), strip);
    return strips;
}

} // namespace

QuitController::QuitController(QObject* parent)
    : QObject(parent), m_since(new QElapsedTimer), m_poll(new QTimer(this))
{
    m_poll->setInterval(pollMs);
    connect(m_poll, &QTimer::timeout, this, &QuitController::step);
    qApp->installEventFilter(this);
    // Asked at every save of the desktop session, a checkpoint and a logout that may still be cancelled
    // alike: the edits are made safe and vorn runs on. The session's end is its Die, which comes as the
    // toolkit's quit.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [](QSessionManager&) { keepEditsForSession(); });
}

void QuitController::keepEditsForSession()
{
    // Each on its folder's lane: saved, or, where the save cannot land, copied aside; the document goes on
    // as it was. Edits kept aside already have their copy, and are written by no automatic save.
    for (MarkdownDocumentModel* doc : MarkdownDocumentModel::live())
        if (doc->isDirty() && !doc->isKeptAside())
            doc->requestFlush();
}

QuitController::~QuitController()
{
    if (m_stage != Stage::idle)
        QuitInProgress::set(QuitInProgress::Stage::none);
    delete m_since;
}

int QuitController::unattendedWaitMs()
{
    return ProjectFolder::notAnsweringAfterMs();
}

bool QuitController::hasEditsToSettle()
{
    for (const MarkdownDocumentModel* doc : MarkdownDocumentModel::live())
        if ((doc->isDirty() && !doc->isKeptAside()) || doc->isChangingFile())
            return true;
    return false;
}

bool QuitController::eventFilter(QObject* watched, QEvent* event)
{
    // The toolkit's quit closes the windows one by one and drops itself at the first one that stays (a
    // question about edits asked in its close); the quit is this controller's, and the toolkit's is taken
    // as a request for it.
    if (event->type() == QEvent::Quit && watched == qApp) {
        event->ignore();
        // One from the platform is the session manager's Die: the session ends, and nobody is there to
        // answer.
        if (event->spontaneous())
            request(Road::logout);
        else if (m_stage == Stage::idle)
            request(Road::menu);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void QuitController::setStage(Stage stage)
{
    if (std::exchange(m_stage, stage) != stage)
        emit stageChanged(stage);
}

void QuitController::request(Road road, QWidget* from)
{
    if (m_stage == Stage::closing)
        return;
    m_displayGone = m_displayGone || road == Road::displayGone;
    if (m_stage != Stage::idle) {
        // Under way with someone to answer, and now nobody is: the question up is taken back, and the quit
        // goes on without asking.
        if (nobodyAnswers(road) && !m_unattended) {
            m_unattended = true;
            m_road = road;
            m_since->start();
            if (m_question)
                m_question->withdraw();
            if (m_stage == Stage::asking)
                setStage(Stage::waiting);
            queueStep();
        }
        return;
    }
    m_road = road;
    m_unattended = nobodyAnswers(road);
    m_from = from;
    m_since->start();
    setStage(Stage::waiting);
    QuitInProgress::set(QuitInProgress::Stage::underWay);
    for (DocumentRescueStrip* strip : stripsByDocument())
        strip->quitBegins();
    queueStep();
}

void QuitController::queueStep()
{
    if (std::exchange(m_stepQueued, true))
        return;
    // From a clean stack: a question is never asked from inside a document's own signal.
    QMetaObject::invokeMethod(this, &QuitController::step, Qt::QueuedConnection);
}

void QuitController::watch(MarkdownDocumentModel* doc)
{
    if (m_watched.contains(doc))
        return;
    m_watched.insert(doc);
    connect(doc, &QObject::destroyed, this, [this, doc] {
        m_watched.remove(doc);
        queueStep();
    });
    for (auto signal : {&MarkdownDocumentModel::settled, &MarkdownDocumentModel::stalledChanged,
                        &MarkdownDocumentModel::saveFailureChanged, &MarkdownDocumentModel::conflictChanged,
                        &MarkdownDocumentModel::written})
        connect(doc, signal, this, &QuitController::queueStep);
}

void QuitController::step()
{
    m_stepQueued = false;
    if (m_stage != Stage::waiting)
        return;
    // Nobody answers: what has not landed by now is kept aside.
    const bool late = m_unattended && m_since->elapsed() >= unattendedWaitMs();
    bool waiting = false;
    // The documents whose window closed before the quit: no window says that the quit waits for them.
    QStringList unseen;
    const QHash<MarkdownDocumentModel*, DocumentRescueStrip*> strips = stripsByDocument();
    for (MarkdownDocumentModel* doc : MarkdownDocumentModel::live()) {
        watch(doc);
        DocumentRescueStrip* strip = strips.value(doc);
        const auto onItsWay = [&](bool onItsWay) {
            if (strip)
                strip->setQuitWaiting(onItsWay);
            else if (onItsWay)
                unseen.append(DocumentPaths::lastComponent(doc->path()));
            waiting = waiting || onItsWay;
        };
        // A question about these edits, or the place chosen for them, is the user's: waited for.
        if (strip && strip->isDeciding() && !m_unattended) {
            onItsWay(true);
            continue;
        }
        const bool pending = doc->isDirty() && !doc->isKeptAside();
        if (!pending || (strip && strip->isDeciding())) {
            if (pending)
                doc->keepAsideForQuit();
            // A write that is changing the file lands (or is undone) before the end, unless its folder has
            // gone silent under it.
            onItsWay(doc->isChangingFile() && !doc->folderSilent() && !late);
            continue;
        }
        const bool silent = doc->folderSilent();
        const bool held = !doc->isBusy() && (doc->conflict() || doc->saveFailure());
        if (!silent && !held && !late) {
            // On its way, or asked for now; its result is looked at when it settles.
            if (!doc->isBusy())
                doc->requestFlush();
            if (doc->isBusy()) {
                onItsWay(true);
                continue;
            }
        }
        onItsWay(false);
        // Nobody to ask, or nobody to ask about it here (its window closed before the quit, its edits going
        // to their file or aside on their own): kept aside.
        if (m_unattended || !strip) {
            doc->keepAsideForQuit();
            continue;
        }
        setUnseen({});
        ask(*strip, silent);
        return;
    }
    setUnseen(unseen);
    if (waiting) {
        if (!m_poll->isActive())
            m_poll->start();
        return;
    }
    m_poll->stop();
    finish();
}

void QuitController::setUnseen(QStringList names)
{
    names.sort();
    if (names == m_unseen)
        return;
    m_unseen = names;
    emit waitingForClosedWindows(m_unseen);
}

void QuitController::ask(DocumentRescueStrip& strip, bool silent)
{
    setStage(Stage::asking);
    m_poll->stop();
    auto* withdrawal = new QuestionWithdrawal(this);
    m_question = withdrawal;
    const auto answered = [this, withdrawal](bool stays) {
        if (m_question != withdrawal)
            return;
        m_question = nullptr;
        withdrawal->deleteLater();
        if (m_stage != Stage::asking)
            return;
        if (stays) {
            takeBack();
            return;
        }
        setStage(Stage::waiting);
        queueStep();
    };
    // A strip that goes before its question shows (its copy still being written) or after it (its pane
    // replaced while a place is chosen) leaves its edits to the next look; while the question shows, the
    // answer given still stands, and comes from it.
    connect(&strip, &QObject::destroyed, withdrawal, [answered, withdrawal] {
        if (!withdrawal->isShowing())
            answered(false);
    });
    strip.askAtQuit(silent, *withdrawal, answered);
}

void QuitController::finish()
{
    if (m_road == Road::lastWindow && !m_unattended && confirmLastWindow) {
        setStage(Stage::confirming);
        QuestionWithdrawal withdrawal;
        m_question = &withdrawal;
        const bool quits = confirmLastWindow(m_from, withdrawal);
        m_question = nullptr;
        if (m_stage != Stage::confirming)
            return;
        if (!quits && !m_unattended) {
            takeBack();
            return;
        }
    }
    close();
}

void QuitController::takeBack()
{
    m_poll->stop();
    setUnseen({});
    setStage(Stage::idle);
    QuitInProgress::set(QuitInProgress::Stage::none);
    for (DocumentRescueStrip* strip : stripsByDocument())
        strip->quitTakenBack();
}

void QuitController::close()
{
    setStage(Stage::closing);
    m_poll->stop();
    setUnseen({});
    QuitInProgress::set(QuitInProgress::Stage::closing);
    // Once the display has gone nothing is closed: a window closed now would talk to the server that is gone.
    if (!m_displayGone)
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->close();
    emit ended(m_displayGone ? 1 : 0);
}
