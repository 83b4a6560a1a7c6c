#include "agent/QtPrinters.h"

#include <agent/cli/LineChunker.h>
#include <agent/cli/PipeLineStream.h>

#include "support/Wait.h"

#include <QProcess>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

TEST(LineChunker, ChunkBoundariesTable)
{
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QList<QStringList> linesPerRead;
        std::optional<QString> remainder;
    };
    const Case cases[] = {
        {"split across reads", {"ab", "c\nd"}, {{}, {u"abc"_s}}, u"d"_s},
        {"CR LF ends a line", {"a\r\nb\n"}, {{u"a"_s, u"b"_s}}, std::nullopt},
        {"only one CR is dropped", {"a\r\r\n"}, {{u"a\r"_s}}, std::nullopt},
        {"a lone CR stays", {"a\rb\n"}, {{u"a\rb"_s}}, std::nullopt},
        {"empty lines", {"\n\n"}, {{QString(), QString()}}, std::nullopt},
        {"CR and LF in separate reads", {"a\r", "\nb"}, {{}, {u"a"_s}}, u"b"_s},
        {"remainder with CR", {"x\r"}, {{}}, u"x"_s},
        {"remainder of a single CR", {"\r"}, {{}}, std::nullopt},
        {"no remainder", {"x\n"}, {{u"x"_s}}, std::nullopt},
        {"invalid byte",
         {"a\xff"
          "b\n"},
         {{u"a\uFFFDb"_s}},
         std::nullopt},
        {"character split across reads", {"\xed\x95", "\x9c\n"}, {{}, {u"한"_s}}, std::nullopt},
        {"remainder with invalid byte", {"\xff"}, {{}}, u"\uFFFD"_s},
    };
    for (const Case& c : cases) {
        LineChunker chunker;
        for (qsizetype i = 0; i < c.reads.size(); ++i)
            EXPECT_EQ(chunker.append(c.reads.at(i)), c.linesPerRead.at(i)) << c.name;
        EXPECT_EQ(chunker.finish(), c.remainder) << c.name;
        EXPECT_EQ(chunker.finish(), std::nullopt) << c.name;
    }
}

namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe()
    {
        closeWriteEnd();
        if (fds[0] >= 0)
            ::close(fds[0]);
    }
    void write(const QByteArray& bytes)
    {
        ASSERT_EQ(::write(fds[1], bytes.constData(), bytes.size()), bytes.size());
    }
    void closeWriteEnd()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
    // Bytes written that no reader has taken yet.
    int unread() const
    {
        int n = -1;
        return ::ioctl(fds[0], FIONREAD, &n) == 0 ? n : -1;
    }
};

struct Collected {
    QStringList lines;
    bool finished = false;
    void attach(PipeLineStream& stream)
    {
        QObject::connect(&stream, &PipeLineStream::line, [this](const QString& l) { lines.append(l); });
        QObject::connect(&stream, &PipeLineStream::finished, [this] { finished = true; });
    }
};

} // namespace

TEST(PipeLineStream, DeliversLinesInOrderThenTheRemainderAtEndOfFile)
{
    Pipe pipe;
    const std::unique_ptr<PipeLineStream> stream = pipeLineStream(pipe.fds[0]);
    Collected got;
    got.attach(*stream);

    pipe.write("ab");
    TestWait::spin(50);
    EXPECT_TRUE(got.lines.isEmpty());
    pipe.write("c\nd");
    ASSERT_TRUE(TestWait::until([&] { return got.lines.size() == 1; }));
    EXPECT_EQ(got.lines, QStringList{u"abc"_s});
    EXPECT_FALSE(got.finished);
    pipe.closeWriteEnd();
    ASSERT_TRUE(TestWait::until([&] { return got.finished; }));
    EXPECT_EQ(got.lines, (QStringList{u"abc"_s, u"d"_s}));
}

TEST(PipeLineStream, DrainsAChildThatWritesMoreThanAPipeHolds)
{
    // 20000 lines of ~100 bytes overflow the 64 KiB pipe many times; nothing may be lost or reordered.
    Pipe pipe;
    const std::unique_ptr<PipeLineStream> stream = pipeLineStream(pipe.fds[0]);
    Collected got;
    got.attach(*stream);
    QProcess child;
    child.setProgram(u"/bin/sh"_s);
    child.setArguments({u"-c"_s, u"i=0; while [ $i -lt 20000 ]; do printf '%05d %090d\\r\\n' $i 0 >&3; "
                                 u"i=$((i+1)); done"_s});
    const int writeEnd = pipe.fds[1];
    child.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, 3); });
    child.start();
    ASSERT_TRUE(child.waitForStarted(TestWait::childTimeoutMs));
    pipe.closeWriteEnd();
    ASSERT_TRUE(TestWait::until([&] { return got.finished; }));
    child.waitForFinished();
    ASSERT_EQ(got.lines.size(), 20000);
    for (int i : {0, 1, 9999, 19999})
        EXPECT_EQ(got.lines.at(i), QString::asprintf("%05d %090d", i, 0));
}

TEST(PipeLineStream, CancelStopsDeliveryAtOnce)
{
    Pipe pipe;
    const std::unique_ptr<PipeLineStream> stream = pipeLineStream(pipe.fds[0]);
    QStringList lines;
    QObject::connect(stream.get(), &PipeLineStream::line, [&](const QString& l) {
        lines.append(l);
        stream->cancel();
    });
    pipe.write("one\ntwo\nthree\n");
    ASSERT_TRUE(TestWait::until([&] { return !lines.isEmpty(); }));
    pipe.write("four\n");
    pipe.closeWriteEnd();
    TestWait::spin(100);
    EXPECT_EQ(lines, QStringList{u"one"_s});
    EXPECT_FALSE(stream->isFinished());
}

TEST(PipeLineStream, DestroyingAStreamWhoseWriterStaysOpenReturns)
{
    Pipe pipe;
    {
        const std::unique_ptr<PipeLineStream> stream = pipeLineStream(pipe.fds[0]);
        pipe.write("partial");
        // The reader has taken it and waits for more.
        ASSERT_TRUE(TestWait::until([&] { return pipe.unread() == 0; }));
    }
    // The descriptor is the caller's: still open and readable after the stream is gone.
    pipe.write("\n");
    char byte = 0;
    EXPECT_EQ(::read(pipe.fds[0], &byte, 1), 1);
}

TEST(PipeLineStream, DestroyingReturnsEvenWhenNoWakePipeCouldBeMade)
{
    Pipe pipe;
    // The undefined-behaviour sanitizer opens a pipe of its own the first time it checks an object of a
    // type; it meets this type here, before every descriptor is taken, whichever test ran first.
    {
        Pipe other;
        other.closeWriteEnd();
        pipeLineStream(other.fds[0]).reset();
    }
    // With every descriptor in use the stream cannot make its wake pipe; it must still stop when destroyed.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int next = ::dup(0);
    ASSERT_GE(next, 0);
    ::close(next);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(next);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto stream = pipeLineStream(pipe.fds[0]);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    pipe.write("partial");
    // The reader has taken it and waits for more.
    ASSERT_TRUE(TestWait::until([&] { return pipe.unread() == 0; }));

    // Only a bound for a reader that never stops: a busy machine may take seconds over the thread's end.
    auto destroyed = std::async(std::launch::async, [&stream] { stream.reset(); });
    const bool returned = destroyed.wait_for(std::chrono::milliseconds(TestWait::defaultTimeoutMs)) ==
                          std::future_status::ready;
    if (!returned)
        pipe.closeWriteEnd(); // end of file frees the reader, so the test itself can end
    destroyed.wait();
    EXPECT_TRUE(returned);
}
