// A transcript file of an earlier session, as the history list and the resumed chat read it.

#include "FuzzCheck.h"

#include <agent/transcripts/ClaudeSessionHistory.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path =
        FuzzCheck::writeScratch(QStringLiteral("projects/p/session.jsonl"),
                                QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const bool tools : {false, true}) {
        const QList<ChatMessage> all = ClaudeSessionHistory::loadMessages(path, 1000, tools);
        const QList<ChatMessage> capped = ClaudeSessionHistory::loadMessages(path, 3, tools);
        FuzzCheck::require(capped.size() <= all.size() + 1, "a capped load is no longer than the whole");
    }
    (void)ClaudeSessionHistory::firstUserMessage(path);
    return 0;
}
