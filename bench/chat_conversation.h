#pragma once
// The conversation the chat benchmarks show: a question, a failed Bash step and a markdown reply, over and
// over. The timeline's own benchmark also attaches a file to every question and ends every reply in a table.

#include <agent/session/ChatMessage.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

inline ChatMessage chatRow(ChatMessage::Role role, const QString& text, bool streaming = false)
{
    ChatMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    m.streaming = streaming;
    return m;
}

inline QList<ChatMessage> chatConversation(int rows, bool filesAndTables)
{
    const QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    QList<ChatMessage> list;
    for (int i = 0; list.size() < rows; ++i) {
        ChatMessage ask = chatRow(ChatMessage::Role::user,
                                  QStringLiteral("테스트 %1번이 왜 실패하지? Check the log.").arg(i));
        if (filesAndTables)
            ask.attachments = {QStringLiteral("/home/me/logs/run-%1.log").arg(i)};
        ChatMessage tools = chatRow(ChatMessage::Role::tools, {});
        ToolActivity call;
        call.id = QStringLiteral("t%1").arg(i);
        call.name = QStringLiteral("Bash");
        call.summary = QStringLiteral("Bash · go test ./...");
        call.output = QStringLiteral("--- FAIL: TestLogin\n    토큰이 만료되었습니다\nFAIL");
        call.outcome = ToolActivity::Outcome::failed;
        call.startedAt = start;
        call.finishedAt = start.addMSecs(2300);
        tools.tools = {call};
        QString reply = QStringLiteral("원인은 **만료된 토큰**입니다.\n\n```go\nclock := fake.At(t0)\n```\n");
        if (filesAndTables)
            reply += QStringLiteral("\n| 파일 | 상태 |\n|---|---|\n| auth.go | 완료 |\n");
        list += {ask, tools, chatRow(ChatMessage::Role::assistant, reply)};
    }
    list.resize(rows);
    return list;
}

// A reply of 100 lines full of emoji, or the same reply with letters in their place.
inline QString hundredLines(bool emoji)
{
    const QStringList marks =
        emoji ? QStringList{QStringLiteral("✅"), QStringLiteral("🎉"), QStringLiteral("🚀"),
                            QStringLiteral("🔥"), QStringLiteral("👍"), QStringLiteral("🐛")}
              : QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                            QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")};
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("%1 항목 %2 확인 %3 %4 다음 단계 %5%6")
                     .arg(marks[i % 6], QString::number(i), marks[(i + 1) % 6], marks[(i + 2) % 6],
                          marks[(i + 3) % 6], marks[(i + 4) % 6]);
    return lines.join(QLatin1Char('\n'));
}
