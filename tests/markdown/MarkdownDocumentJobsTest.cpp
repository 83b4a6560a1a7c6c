// The document model's work on the lane of its folder while that lane does not get on (a job of the test
// holds it, as a folder that stopped answering would): a write is carried out only while its edits are still
// wanted, a close waits for nothing it need not, and a write given up on holds up no later wait for another.

#include "support/HeldLane.h"
#include "support/LoopWorkProbe.h"
#include "support/NotAnsweringAfter.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <markdown/DocumentPaths.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/UnsavedEdits.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using Conflict = DocumentConflict;

namespace {

// Keeps the lane of a folder busy for `ms` with one job that hears from its folder every moment, as a long
// reading of a folder that answers does: what the document model puts on that lane waits behind it.
class BusyLane {
public:
    BusyLane(const QString& folder, int ms)
        : m_busy(FolderLanes::run(folder, [ms] {
              QElapsedTimer clock;
              clock.start();
              while (clock.elapsed() < ms) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  FolderLanes::heard();
              }
          }))
    {}
    bool isBusy() const { return !m_busy.isFinished(); }

private:
    QFuture<void> m_busy;
};

// A document read from a real file, its log lines kept.
struct LaneDoc {
    LaneDoc(TempHome& home, const QString& relative, const QByteArray& contents)
        : path(home.writeFile(relative, contents)), model(std::make_unique<MarkdownDocumentModel>(path))
    {
        model->onLogInfo = [this](const QString& line) { info << line; };
        model->onLogError = [this](const QString& line) { errors << line; };
        model->load();
    }
    QByteArray disk() const { return TempHome::readFile(path); }
    QStringList linesStarting(const QString& prefix) const { return (info + errors).filter(prefix); }

    QString path;
    QStringList info;
    QStringList errors;
    std::unique_ptr<MarkdownDocumentModel> model;
};

// The copy kept aside, once it is told.
std::optional<QString> told(QFuture<std::optional<QString>> copy)
{
    EXPECT_TRUE(TestWait::until([&] { return copy.isFinished(); }));
    return copy.isFinished() && copy.resultCount() > 0 ? copy.result() : std::nullopt;
}

// What comes back from a lane; `afterMs` is a while that passes first (a folder is told silent only once
// the measure for it has run out). The wait beyond it is only a bound for what never comes.
bool settles(const std::function<bool()>& condition, int afterMs = 0)
{
    return TestWait::until(condition, afterMs + TestWait::defaultTimeoutMs);
}

bool lanesSettle()
{
    return FolderLanes::waitForDone(TestWait::defaultTimeoutMs);
}

// Ends `doc`'s model while its save of `text` is held on its lane for a moment: the end waits for the write
// under way, which lands.
void goWhileTheWriteIsHeld(LaneDoc& doc, const QString& text)
{
    HeldLane slow(doc.model->lane());
    doc.model->setText(text);
    doc.model->requestSave(false);
    const std::jthread later = slow.letGoAfter(300);
    QElapsedTimer waited;
    waited.start();
    doc.model.reset();
    EXPECT_GE(waited.elapsed(), 250) << "the write under way was not waited for";
    EXPECT_TRUE(settles([&] { return doc.disk() == text.toUtf8(); }));
}

} // namespace

// A save that waits on its lane while the user lets its edits go is not carried out once the lane gets on:
// typed back to the file's text, discarded, or the file read again. Typing on is no letting go: the waiting
// write lands and the newer text follows.
TEST(MarkdownDocumentJobs, AWriteWaitingOnItsLaneIsNotCarriedOutOnceItsEditsAreLetGo)
{
    const struct {
        const char* name;
        std::function<void(MarkdownDocumentModel&)> act;
        QByteArray disk; // at the end
        QString text;    // the buffer at the end
        bool withdrawn;  // the log says the write was not carried out
    } cases[] = {
        {"typed back", [](MarkdownDocumentModel& m) { m.setText(u"# 처음\n"_s); }, "# 처음\n", u"# 처음\n"_s,
         true},
        {"discarded", [](MarkdownDocumentModel& m) { m.discardEdits(); }, "# 처음\n", u"# 처음\n"_s, true},
        {"read again", [](MarkdownDocumentModel& m) { m.requestLoad(); }, "# 처음\n", u"# 처음\n"_s, true},
        {"typed on",
         [](MarkdownDocumentModel& m) {
             m.setText(u"# 처음\n- 하나\n- 둘\n"_s);
             m.scheduleAutosave();
         },
         "# 처음\n- 하나\n- 둘\n", u"# 처음\n- 하나\n- 둘\n"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        LaneDoc doc(home, u"issues/a.md"_s, "# 처음\n");
        doc.model->autosaveDebounce = 0.05;
        HeldLane held(doc.model->lane());
        doc.model->setText(u"# 처음\n- 하나\n"_s);
        doc.model->requestSave(false);
        ASSERT_TRUE(doc.model->isBusy());
        c.act(*doc.model);
        held.letGo();
        ASSERT_TRUE(settles([&] {
            return !doc.model->isBusy() && !doc.model->hasPendingAutosave() && doc.disk() == c.disk;
        })) << doc.disk().toStdString();
        ASSERT_TRUE(lanesSettle());
        EXPECT_EQ(doc.disk(), c.disk);
        EXPECT_EQ(doc.model->text(), c.text);
        EXPECT_FALSE(doc.model->isDirty());
        EXPECT_EQ(doc.model->conflict(), std::nullopt);
        EXPECT_EQ(doc.linesStarting(u"md save withdrawn: "_s + doc.path).size(), c.withdrawn ? 1 : 0)
            << (doc.info + doc.errors).join(u'\n').toStdString();
    }
}

// Edits let go while their write is already changing the file (discarded, or kept aside, as it lands): once
// it has landed, the file gets back the text it held before, and nothing writes the edits later.
TEST(MarkdownDocumentJobs, AWriteLandingAsItsEditsAreLetGoIsUndoneOnceItHasLanded)
{
    const QString edits = u"# 처음\n- 놓은 편집\n"_s;
    const struct {
        const char* name;
        std::function<void(MarkdownDocumentModel&)> letGo;
        QString text; // the buffer at the end
    } cases[] = {
        {"discarded", [](MarkdownDocumentModel& m) { m.discardEdits(); }, u"# 처음\n"_s},
        {"kept aside", [](MarkdownDocumentModel& m) { m.keepAside(); }, edits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        LaneDoc doc(home, u"issues/a.md"_s, "# 처음\n");
        doc.model->autosaveDebounce = 0.05;
        bool letGo = false;
        QObject::connect(doc.model.get(), &MarkdownDocumentModel::landing, [&] {
            if (!std::exchange(letGo, true))
                c.letGo(*doc.model);
        });
        doc.model->setText(edits);
        doc.model->requestSave(false);
        ASSERT_TRUE(settles([&] { return letGo && !doc.model->isBusy(); }));
        ASSERT_TRUE(lanesSettle());
        EXPECT_EQ(doc.disk(), "# 처음\n");
        EXPECT_EQ(doc.model->savedText(), u"# 처음\n"_s);
        EXPECT_EQ(doc.model->text(), c.text);
        EXPECT_EQ(doc.linesStarting(u"md save undone: "_s + doc.path).size(), 1)
            << (doc.info + doc.errors).join(u'\n').toStdString();
        // The automatic save has its chance, and writes nothing.
        doc.model->scheduleAutosave();
        ASSERT_TRUE(settles([&] { return !doc.model->hasPendingAutosave() && !doc.model->isBusy(); }));
        ASSERT_TRUE(lanesSettle());
        EXPECT_EQ(doc.disk(), "# 처음\n");
    }
}

// A flush that the quit could not wait for, its folder silent, keeps the edits in the rescue folder; the
// flush still out on the lane writes nothing once the lane gets on: kept means kept, and edits the user then
// discards are kept nowhere either.
TEST(MarkdownDocumentJobs, AFlushGivenUpOnWritesNothingOnceTheLaneGetsOn)
{
    const NotAnsweringAfter shortly(200);
    for (const bool discard : {true, false}) {
        SCOPED_TRACE(discard ? "discarded" : "kept");
        TempHome home;
        LaneDoc doc(home, u"issues/a.md"_s, "# 처음\n");
        const QString rescue = home.path() + u"/rescue"_s;
        doc.model->rescueFolders = {rescue};
        HeldLane held(doc.model->lane());
        doc.model->setText(u"# 처음\n- 버릴 편집\n"_s);
        doc.model->requestFlush();
        ASSERT_TRUE(settles([&] { return doc.model->folderSilent(); }, ProjectFolder::notAnsweringAfterMs()));
        const std::optional<QString> copy = told(doc.model->keepAsideForQuit());
        ASSERT_TRUE(copy);
        EXPECT_EQ(MarkdownDocumentModel::abandonedJobs(doc.model->lane()), 1)
            << "the flush was not given up on";
        EXPECT_EQ(QFileInfo(*copy).absolutePath(), rescue);
        if (discard) {
            ASSERT_TRUE(UnsavedEdits::remove(*copy));
            doc.model->discardEdits();
        }
        doc.model->closeInBackground(nullptr);
        QPointer<MarkdownDocumentModel> closing = doc.model.release();
        held.letGo();
        ASSERT_TRUE(settles([&] { return !closing; }));
        ASSERT_TRUE(lanesSettle());
        EXPECT_EQ(doc.disk(), "# 처음\n");
        EXPECT_EQ(QDir(rescue).entryList({u"*.unsaved"_s}, QDir::Files).size(), discard ? 0 : 1);
        EXPECT_TRUE(
            QDir(DocumentPaths::folderPart(doc.path)).entryList({u"*.unsaved"_s}, QDir::Files).isEmpty());
        EXPECT_EQ(doc.linesStarting(u"md save withdrawn: "_s).size(), 1);
    }
}

// The quit over documents whose folder does not get on: a clean one holds nothing to keep, whatever read
// runs for it; of edited ones in the same folder, once the first one's job is given up on, the others are
// told silent at once and keep their edits without a wait of their own.
TEST(MarkdownDocumentJobs, TheQuitKeepsNothingOfACleanBufferAndGivesUpOnASilentFolderOnce)
{
    const NotAnsweringAfter shortly(500);
    TempHome home;
    const QString rescue = home.path() + u"/rescue"_s;
    std::vector<std::unique_ptr<LaneDoc>> docs;
    for (int n = 0; n < 5; ++n)
        docs.push_back(std::make_unique<LaneDoc>(home, u"issues/%1.md"_s.arg(n), "# 처음\n"));
    const QString folder = docs.front()->model->lane();
    HeldLane held(folder);
    // The clean ones are opened again: their reads wait on the lane.
    for (int n = 0; n < 3; ++n) {
        docs[n]->model->openWaitMs = 0;
        docs[n]->model->requestOpen();
        ASSERT_TRUE(docs[n]->model->isLoading());
        EXPECT_EQ(told(docs[n]->model->keepAsideForQuit()), std::nullopt);
        EXPECT_FALSE(docs[n]->model->isChangingFile());
    }

    for (int n = 3; n < 5; ++n) {
        docs[n]->model->rescueFolders = {rescue};
        docs[n]->model->setText(u"# 처음\n- 편집 %1\n"_s.arg(n));
        docs[n]->model->requestFlush();
    }
    // The first edited one is told silent by the measure every road uses, and given up on.
    ASSERT_TRUE(
        settles([&] { return docs[3]->model->folderSilent(); }, ProjectFolder::notAnsweringAfterMs()));
    EXPECT_TRUE(told(docs[3]->model->keepAsideForQuit()));
    EXPECT_EQ(MarkdownDocumentModel::abandonedJobs(folder), 1);
    EXPECT_TRUE(docs[4]->model->folderSilent())
        << "the second edited document waits for the same folder again";
    EXPECT_TRUE(told(docs[4]->model->keepAsideForQuit()));
    EXPECT_EQ(QDir(rescue).entryList({u"*.unsaved"_s}, QDir::Files).size(), 2);

    held.letGo();
    ASSERT_TRUE(settles([&] { return MarkdownDocumentModel::abandonedJobs(folder) == 0; }));
    ASSERT_TRUE(settles([&] {
        for (const auto& doc : docs)
            if (doc->model->isBusy())
                return false;
        return true;
    }));
    for (int n = 3; n < 5; ++n)
        EXPECT_EQ(docs[n]->disk(), "# 처음\n") << "kept means kept";
}

// Edits whose flush waits behind work that answers: the folder is not told as silent while they wait; the
// quit that waited its while keeps the edits aside with their own reason, and the flush, once its turn
// comes, writes nothing (kept means kept). Nothing is given up on, so the next quit there waits its while
// too.
TEST(MarkdownDocumentJobs, AFlushBehindWorkThatAnswersIsKeptAsideByTheQuitAndNotToldSilent)
{
    // Long beside the busy work's word every 20 ms, so a busy machine holding that work back a while does not
    // make it silent; shorter than the flushes' whole wait, which it would be without the words.
    const NotAnsweringAfter shortly(2000);
    TempHome home;
    const QString rescue = home.path() + u"/rescue"_s;
    LaneDoc first(home, u"issues/a.md"_s, "# 처음\n");
    LaneDoc second(home, u"issues/b.md"_s, "# 처음\n");
    const QString folder = first.model->lane();
    const BusyLane busy(folder, 6000);
    bool stalled = false;
    for (LaneDoc* doc : {&first, &second}) {
        doc->model->rescueFolders = {rescue};
        QObject::connect(doc->model.get(), &MarkdownDocumentModel::stalledChanged,
                         [&stalled, model = doc->model.get()] { stalled = stalled || model->isStalled(); });
        doc->model->setText(u"# 처음\n- 차례를 기다린 편집\n"_s);
        doc->model->requestSave(false);
    }
    TestWait::spin(1000);

    for (LaneDoc* doc : {&first, &second}) {
        EXPECT_TRUE(doc->model->isBusy());
        EXPECT_FALSE(doc->model->folderSilent());
        EXPECT_TRUE(told(doc->model->keepAsideForQuit()));
    }
    ASSERT_TRUE(busy.isBusy()) << "the lane got on before the quits had waited";
    EXPECT_EQ(MarkdownDocumentModel::abandonedJobs(folder), 0);
    EXPECT_FALSE(stalled) << "told as waiting for a folder that does not answer";
    EXPECT_EQ(QDir(rescue).entryList({u"*.unsaved"_s}, QDir::Files).size(), 2);
    const QStringList said = second.linesStarting(u"md unsaved edits evacuated: "_s);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().contains(u"앞선 작업이 길어"_s)) << said.first().toStdString();

    ASSERT_TRUE(settles([&] { return !busy.isBusy() && !first.model->isBusy() && !second.model->isBusy(); }));
    ASSERT_TRUE(lanesSettle());
    EXPECT_EQ(first.disk(), "# 처음\n");
    EXPECT_EQ(second.disk(), "# 처음\n");
}

// A write given up on holds up the wait for no later write once it has ended, nor meanwhile for writes of
// another folder: a model that goes while its write runs waits (up to its bound) for that write to finish,
// so a file written in place is not left half written. Only a write of the folder whose job is still out
// is not waited for.
TEST(MarkdownDocumentJobs, AWriteGivenUpOnHoldsUpTheWaitForNoOtherWrite)
{
    // Long enough that a wait for it stands out from the work of a busy machine.
    const NotAnsweringAfter measure(3000);
    TempHome home;
    LaneDoc stalled(home, u"nfs/a.md"_s, "# 처음\n");
    stalled.model->rescueFolders = {home.path() + u"/rescue"_s};
    const QString hung = stalled.model->lane();
    {
        HeldLane held(hung);
        stalled.model->setText(u"# 처음\n- 멈춘 편집\n"_s);
        stalled.model->requestFlush();
        ASSERT_TRUE(
            settles([&] { return stalled.model->folderSilent(); }, ProjectFolder::notAnsweringAfterMs()));
        ASSERT_TRUE(told(stalled.model->keepAsideForQuit()));
        ASSERT_EQ(MarkdownDocumentModel::abandonedJobs(hung), 1);

        // Meanwhile, a write on another folder is waited for.
        LaneDoc other(home, u"local/b.md"_s, "# 처음\n");
        goWhileTheWriteIsHeld(other, u"# 처음\n- 다른 폴더\n"_s);

        // A write on the folder whose job is still out is not.
        LaneDoc same(home, u"nfs/c.md"_s, "# 처음\n");
        same.model->setText(u"# 처음\n- 같은 폴더\n"_s);
        same.model->requestSave(false);
        // What the main thread waits as the model ends: a wait for the write would take the whole bound,
        // which a busy machine does not add to.
        const LoopWorkProbe::Span going;
        same.model.reset();
        EXPECT_LT(going.waitedMs(), 3000 / 2);
    }
    ASSERT_TRUE(settles([&] { return MarkdownDocumentModel::abandonedJobs(hung) == 0; }));
    ASSERT_TRUE(lanesSettle());

    // Once the given-up job has ended, a write there is waited for again.
    LaneDoc later(home, u"nfs/d.md"_s, "# 처음\n");
    goWhileTheWriteIsHeld(later, u"# 처음\n- 나중 편집\n"_s);
}

// Edits kept from an earlier buffer go back over the file they were kept from as any edit does; over a
// file changed since, they stand against it as under an outside change: nothing is written until the user
// saves over it or reads the file again.
TEST(MarkdownDocumentJobs, KeptEditsTakenBackOverAChangedFileWaitForTheUsersChoice)
{
    const QString kept = u"# 처음\n- 보관한 편집\n"_s;
    {
        SCOPED_TRACE("the file as it was");
        TempHome home;
        LaneDoc doc(home, u"a.md"_s, "# 처음\n");
        doc.model->autosaveDebounce = 0.05;
        doc.model->takeBack(kept, u"# 처음\n"_s);
        EXPECT_EQ(doc.model->text(), kept);
        ASSERT_TRUE(settles([&] { return doc.disk() == kept.toUtf8() && !doc.model->isDirty(); }));
        EXPECT_EQ(doc.model->conflict(), std::nullopt);
    }
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "changed, then saved over" : "changed, then read again");
        TempHome home;
        LaneDoc doc(home, u"a.md"_s, "# 처음\n- 바깥에서 더한 줄\n");
        doc.model->autosaveDebounce = 0.05;
        doc.model->takeBack(kept, u"# 처음\n"_s);
        EXPECT_EQ(doc.model->text(), kept);
        EXPECT_EQ(doc.model->conflict(), Conflict::externalChange);
        EXPECT_TRUE(doc.model->isDirty());
        EXPECT_EQ(doc.linesStarting(u"md kept edits taken back over a changed file: "_s + doc.path).size(),
                  1);
        // The automatic save has its chance, and holds.
        doc.model->scheduleAutosave();
        ASSERT_TRUE(settles([&] { return !doc.model->hasPendingAutosave() && !doc.model->isBusy(); }));
        EXPECT_EQ(doc.disk(), "# 처음\n- 바깥에서 더한 줄\n");
        EXPECT_EQ(doc.model->conflict(), Conflict::externalChange);
        if (save) {
            doc.model->requestSave(true);
            ASSERT_TRUE(settles([&] { return !doc.model->isBusy(); }));
            EXPECT_EQ(doc.disk(), kept.toUtf8());
            EXPECT_FALSE(doc.model->isDirty());
        } else {
            doc.model->requestLoad();
            ASSERT_TRUE(settles([&] { return !doc.model->isBusy(); }));
            EXPECT_EQ(doc.model->text(), u"# 처음\n- 바깥에서 더한 줄\n"_s);
            EXPECT_EQ(doc.disk(), "# 처음\n- 바깥에서 더한 줄\n");
        }
        EXPECT_EQ(doc.model->conflict(), std::nullopt);
    }
}
