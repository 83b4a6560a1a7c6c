#include "ui/kit/FileQuestionRun.h"

#include "ui/kit/OwnFileChooser.h"

#include <core/process/ChildProcess.h>
#include <core/process/FutureOnOwner.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <core/text/KoreanParticle.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QString quoted(const QString& folder)
{
    return u"‘"_s + folder + u"’"_s;
}

OwnFileChooser::Kind ownKind(FileQuestionRun::Kind kind)
{
    switch (kind) {
    case FileQuestionRun::Kind::folder:
        return OwnFileChooser::Kind::folder;
    case FileQuestionRun::Kind::files:
        return OwnFileChooser::Kind::files;
    case FileQuestionRun::Kind::saveFile:
        return OwnFileChooser::Kind::saveFile;
    }
    return OwnFileChooser::Kind::files;
}

// The width a window needs for the desktop to write its title whole across its top: the title as the
// desktop is given it, in the title bar's bold font, beside the window's icon and its three buttons; no
// wider than the screen leaves.
int titleRoom(const QWidget& window)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    QString shown = window.windowTitle();
    if (const QString application = QGuiApplication::applicationDisplayName(); !application.isEmpty())
        shown += u" — "_s + application;
    const int controls = 4 * (metrics.height() + 10);
    const int wanted = metrics.horizontalAdvance(shown) + controls + 24;
    const QScreen* screen = window.screen();
    return screen ? std::min(wanted, screen->availableGeometry().width() * 9 / 10) : wanted;
}

} // namespace

QString FileQuestionRun::preparingWord()
{
    return u"파일 선택 창을 여는 중입니다"_s;
}

QString FileQuestionRun::desktopAsksWord()
{
    return u"데스크톱의 파일 선택 창에서 고르세요"_s;
}

QString FileQuestionRun::ownAsksWord()
{
    return u"Vorn의 파일 선택 창에서 고르세요"_s;
}

QString FileQuestionRun::ownChooserName()
{
    return u"Vorn의 파일 선택 창("_s + QString::fromLatin1(OwnFileChooser::programName) + u")"_s;
}

QString FileQuestionRun::desktopFailedWord()
{
    return u"데스크톱의 파일 선택 창을 열지 못해 Vorn의 창으로 묻습니다"_s;
}

void FileQuestionRun::start(QWidget* parent, Kind kind, const FileQuestion& question,
                            std::function<void(const QStringList& paths)> answered)
{
    // Goes by itself once answered, or once `parent` is gone.
    new FileQuestionRun(parent, kind, question, std::move(answered));
}

FileQuestionRun::FileQuestionRun(QWidget* parent, Kind kind, const FileQuestion& question,
                                 std::function<void(const QStringList&)> answered)
    : m_parent(parent), m_hadParent(parent != nullptr), m_kind(kind), m_question(question),
      m_answered(std::move(answered)),
      m_wanted(question.startFolders.isEmpty() ? QStringList{QDir::currentPath()} : question.startFolders)
{
    if (parent)
        connect(parent, &QObject::destroyed, this, &FileQuestionRun::parentGone);
    // The sheet comes with the question: the asking window takes no input from here on, and says so, with a
    // way back, whatever the bus or the folder take.
    m_asks = preparingWord();
    showSheet({});
    m_portal = new FileChooserPortal(this);
    connect(m_portal, &FileChooserPortal::answered, this, &FileQuestionRun::portalAnswered);
    m_portal->probe([this](uint version) { portalProbed(version); });
}

FileQuestionRun::~FileQuestionRun()
{
    endChild();
    hideSheet();
}

void FileQuestionRun::portalProbed(uint version)
{
    if (m_done)
        return;
    const bool takesFolder = version >= FileChooserPortal::openTakesFolderSince;
    // A folder question whose chooser cannot be told where to open goes to vorn's own, which opens there
    // and takes a typed folder with Return.
    m_toPortal = version > 0 && (m_kind != Kind::folder || takesFolder);
    // A chooser that cannot be told where to open needs no folder looked at first.
    m_needsFolder = !m_toPortal || m_kind == Kind::saveFile || takesFolder;
    if (!m_needsFolder) {
        askPortal();
        return;
    }
    startLooks();
}

void FileQuestionRun::startLooks()
{
    // Every folder is looked at at once, shared with whoever else asks meanwhile, each on its own lane; the
    // first that answers and is there is taken.
    m_looks.clear();
    for (const QString& folder : std::as_const(m_wanted))
        m_looks.append(ProjectFolder::problemLater(folder));
    lookAt(0);
}

void FileQuestionRun::lookAt(qsizetype index)
{
    if (index >= m_wanted.size()) {
        settle(QDir::homePath());
        return;
    }
    m_looking = index;
    const QFuture<std::optional<ProjectFolder::Problem>>& look = m_looks.at(index);
    if (look.isFinished()) {
        looked(index, look.result());
        return;
    }
    FutureOnOwner::onFinished(
        this, look,
        [this, index](const std::optional<ProjectFolder::Problem>& problem) { looked(index, problem); });
    watchSilence(index);
    QTimer::singleShot(waitWordAfterMs, this, [this, index] {
        if (m_looking == index)
            showSheet(quoted(m_wanted.at(index)) +
                      u" 폴더의 응답을 기다립니다 — 응답하면 그 폴더에서 엽니다"_s);
    });
}

void FileQuestionRun::looked(qsizetype index, const std::optional<ProjectFolder::Problem>& problem)
{
    if (m_looking != index)
        return;
    // A folder gone or closed is passed over without a word, as the desktop's chooser would pass it.
    if (problem)
        lookAt(index + 1);
    else
        settle(m_wanted.at(index));
}

void FileQuestionRun::watchSilence(qsizetype index)
{
    if (m_looking != index)
        return;
    // A look that waits its turn behind other calls into the folder that answer is only waiting: the folder
    // is passed over once the call into it now has gone the shared measure without an answer.
    const QString& folder = m_wanted.at(index);
    const qint64 silent = FolderLanes::silentForMs(folder);
    const int measure = ProjectFolder::notAnsweringAfterMs();
    if (silent < measure) {
        QTimer::singleShot(int(measure - silent), this, [this, index] { watchSilence(index); });
        return;
    }
    if (m_silent.isEmpty())
        m_silent = folder;
    lookAt(index + 1);
}

void FileQuestionRun::settle(const QString& folder)
{
    m_looking = -1;
    m_folder = folder;
    m_note = m_silent.isEmpty()
                 ? m_question.note
                 : quoted(m_silent) + u" 폴더가 응답하지 않아 "_s +
                       (folder == QDir::homePath() ? u"홈 폴더"_s : quoted(folder)) + u"에서 엽니다"_s;
    if (m_toPortal)
        askPortal();
    else
        askOwn();
}

void FileQuestionRun::askPortal()
{
    // The chooser cannot carry vorn's note: it is said in the asking window, under the chooser, with a way
    // back should the chooser never answer.
    m_asks = desktopAsksWord();
    showSheet(m_note);
    FileChooserQuestion question;
    question.kind =
        m_kind == Kind::saveFile ? FileChooserQuestion::Kind::save : FileChooserQuestion::Kind::open;
    question.parentWindow = parentWindowId();
    question.title = m_question.title;
    question.acceptLabel = m_question.acceptLabel;
    question.directory = m_kind == Kind::folder;
    question.multiple = m_kind == Kind::files;
    if (m_needsFolder)
        question.currentFolder = m_folder;
    question.currentName = m_question.fileName;
    m_portal->ask(question);
}

void FileQuestionRun::portalAnswered(const FileChooserAnswer& answer)
{
    if (m_done)
        return;
    switch (answer.kind) {
    case FileChooserAnswer::Kind::chosen:
        finish(answer.paths);
        return;
    case FileChooserAnswer::Kind::cancelled:
        finish({});
        return;
    // Asked only once a portal was found: one not there now went since, and the question's call failed.
    case FileChooserAnswer::Kind::unavailable:
    case FileChooserAnswer::Kind::failed:
        fallBack(desktopFailedWord());
        return;
    }
}

void FileQuestionRun::fallBack(const QString& word)
{
    m_toPortal = false;
    m_word = word;
    if (!m_needsFolder) {
        m_needsFolder = true;
        showSheet(m_word);
        startLooks();
        return;
    }
    askOwn();
}

QString FileQuestionRun::chooserNote() const
{
    if (m_word.isEmpty() || m_note.isEmpty())
        return m_word + m_note;
    return m_word + u'\n' + m_note;
}

void FileQuestionRun::askOwn()
{
    m_asks = ownAsksWord();
    showSheet(chooserNote());
    OwnFileChooser::Question question;
    question.kind = ownKind(m_kind);
    question.title = m_question.title;
    question.acceptLabel = m_question.acceptLabel;
    question.folder = m_folder;
    question.fileName = m_question.fileName;
    question.note = chooserNote();
    question.parentWindow = parentWindowId();
    if (m_parent)
        question.over = m_parent->window()->frameGeometry();
    m_chooserAt = m_folder;
    m_chooserSilent = false;
    // Counted from its first word: a program slow to start is not a folder that does not answer.
    m_chooserHeard.invalidate();

    m_child = new ChildProcess(this);
    connect(m_child, &ChildProcess::outputLine, this,
            [this](quint64, const QString& line) { ownSaid(line); });
    m_chooserFirstWords.clear();
    connect(m_child, &ChildProcess::errorLine, this, [this](quint64, const QString& line) {
        qCInfo(lcFileChooser, "file chooser: %s", qUtf8Printable(line));
        if (m_chooserFirstWords.isEmpty())
            m_chooserFirstWords = line.trimmed();
    });
    connect(m_child, &ChildProcess::finished, this, [this](quint64, const ChildProcess::Exit& exit) {
        if (m_done)
            return;
        qCInfo(lcFileChooser, "file chooser: vorn's own chooser ended without an answer (%s %d)",
               exit.crashed ? "signal, code" : "code", exit.code);
        ownEnded(exit);
    });
    ChildProcess::Setup setup;
    setup.program = OwnFileChooser::program();
    setup.arguments = OwnFileChooser::arguments(question);
    setup.environment = ChildProcess::systemEnvironment();
    // Ended at once with the question: a dialog caught in a folder that does not answer has nothing to save.
    setup.graceMs = 1000;
    if (const auto started = m_child->start(setup); !started) {
        qCWarning(lcFileChooser, "file chooser: %s could not be started: %s", qUtf8Printable(setup.program),
                  qUtf8Printable(started.error()));
        m_child->deleteLater();
        m_child = nullptr;
        // Said in the sheet, whose 취소 ends the question; with no window to say it in, it ends here.
        m_asks = ownChooserName() + u"을 열지 못했습니다: "_s + started.error();
        showSheet(chooserNote());
        if (!m_parent)
            finish({});
    }
}

void FileQuestionRun::ownEnded(const ChildProcess::Exit& exit)
{
    // Its cancel is an answer too (an empty one): a chooser that ends without one never asked, or stopped
    // asking. That is said in the sheet, whose 취소 ends the question, as a chooser that cannot be started
    // is; the question is not taken as cancelled by the user.
    m_child->deleteLater();
    m_child = nullptr;
    QString why = exit.crashed
                      ? u"신호 "_s +
                            KoreanParticle::join(QString::number(exit.code), KoreanParticle::Particle::ro) +
                            u" 끝남"_s
                      : u"종료 코드 %1"_s.arg(exit.code);
    if (!m_chooserFirstWords.isEmpty())
        why += u" — "_s + m_chooserFirstWords;
    m_asks = m_chooserHeard.isValid() ? ownChooserName() + u"이 답하지 않고 끝났습니다: "_s + why
                                      : ownChooserName() + u"을 열지 못했습니다: "_s + why;
    showSheet(chooserNote());
    if (!m_parent)
        finish({});
}

void FileQuestionRun::watchChooser()
{
    if (m_done || !m_child)
        return;
    // The chooser says it takes input many times a measure: one silent for the measure is caught in the
    // place it last named, as a call into a folder that stopped answering is.
    const qint64 silent = m_chooserHeard.elapsed();
    const int measure = ProjectFolder::notAnsweringAfterMs();
    if (silent >= measure && !m_chooserSilent) {
        m_chooserSilent = true;
        showSheet(u"‘"_s + m_chooserAt + u"’ 폴더가 응답하지 않습니다. "_s +
                  ProjectFolder::Problem{ProjectFolder::Problem::Kind::notAnswering, m_chooserAt}.remedy());
    }
    QTimer::singleShot(silent >= measure ? OwnFileChooser::aliveEveryMs : int(measure - silent), this,
                       [this] { watchChooser(); });
}

void FileQuestionRun::ownSaid(const QString& line)
{
    if (m_done)
        return;
    if (!m_chooserHeard.isValid()) {
        m_chooserHeard.start();
        watchChooser();
    }
    m_chooserHeard.restart();
    if (std::exchange(m_chooserSilent, false))
        showSheet(chooserNote());
    if (const std::optional<QString> place = OwnFileChooser::lookingAt(line)) {
        m_chooserAt = *place;
        return;
    }
    if (line == QLatin1StringView(OwnFileChooser::answerEnd)) {
        finish(m_childPaths);
        return;
    }
    if (const std::optional<QString> path = OwnFileChooser::pathOfLine(line))
        m_childPaths.append(*path);
}

void FileQuestionRun::endChild()
{
    if (!m_child)
        return;
    ChildProcess* child = std::exchange(m_child, nullptr);
    child->disconnect(this);
    // Asked to end now, killed after its grace should it not; it goes with this object.
    child->terminate();
}

void FileQuestionRun::finish(const QStringList& paths)
{
    if (m_done)
        return;
    m_done = true;
    m_looking = -1;
    m_portal->withdraw();
    endChild();
    hideSheet();
    // The chooser was another program's window: the keys come back to the window that asked.
    if (m_parent && !QApplication::activeWindow())
        m_parent->window()->activateWindow();
    const bool told = !m_hadParent || m_parent;
    std::function<void(const QStringList&)> answered = std::move(m_answered);
    deleteLater();
    if (told && answered)
        answered(paths);
}

void FileQuestionRun::parentGone()
{
    if (m_done)
        return;
    m_done = true;
    m_looking = -1;
    m_portal->withdraw();
    endChild();
    deleteLater();
}

void FileQuestionRun::showSheet(const QString& note)
{
    if (!m_parent)
        return;
    if (!m_sheet) {
        auto* sheet = new QDialog(m_parent->window());
        sheet->setWindowTitle(m_question.title);
        sheet->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(sheet);
        const auto line = [sheet, layout](const QString& name) {
            auto* label = new QLabel(sheet);
            label->setObjectName(name);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            layout->addWidget(label);
            return label;
        };
        m_sheetNote = line(u"chooserNote"_s);
        m_sheetAsks = line(u"chooserAsks"_s);
        auto* buttons = new QDialogButtonBox(sheet);
        buttons->addButton(u"취소"_s, QDialogButtonBox::RejectRole);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
        // Cancelling here takes the chooser back too: the way out should the chooser itself stop answering,
        // as one does when a folder it shows stops.
        connect(sheet, &QDialog::rejected, this, [this] { finish({}); });
        // Its few words would make it narrower than its title, which is the question it stands for.
        sheet->setMinimumWidth(titleRoom(*sheet));
        m_sheet = sheet;
    }
    m_sheetNote->setText(note);
    m_sheetNote->setVisible(!note.isEmpty());
    m_sheetAsks->setText(m_asks);
    m_sheetAsks->setVisible(!m_asks.isEmpty());
    m_sheet->show();
}

void FileQuestionRun::hideSheet()
{
    if (!m_sheet)
        return;
    // May be called from the sheet's own signal: it goes once that has returned.
    m_sheet->disconnect(this);
    m_sheet->hide();
    m_sheet->deleteLater();
    m_sheet = nullptr;
    m_sheetNote = nullptr;
    m_sheetAsks = nullptr;
}

QString FileQuestionRun::parentWindowId() const
{
    if (!m_parent || QGuiApplication::platformName() != u"xcb"_s)
        return {};
    return FileChooserPortal::x11Parent(quintptr(m_parent->window()->winId()));
}
