#pragma once
// Reads the CLI's transcript files: the resume list of a project, the conversation of one session,
// its first user text, and moving a transcript to the Trash. Stateless; safe on any thread.

#include "ResumableSession.h"
#include "agent/session/ChatMessage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ClaudeSessionHistory {

// Transcripts larger than this are never read whole.
inline constexpr qint64 kMaxReadBytes = 8 * 1024 * 1024;
inline constexpr QStringView kUntitled = u"(제목 없음)";

// The CLI's folder name for a project path: every UTF-16 unit that is not an ASCII letter or digit
// becomes "-" ("/tmp/my proj_1.x/한글" gives "-tmp-my-proj-1-x---").
QString projectFolderName(const QString& cwd);
// The folders under a projects root that may hold a project's transcripts: the CLI files them under the
// folder it works in, `realCwd` (`cwd` with its symbolic links resolved, on the folder's lane:
// ProjectFolder::realPath); copies made under the link's own name before come second. Touches no file.
QStringList projectFolderNames(const QString& cwd, const QString& realCwd);
// Where the transcript of `sessionId` lies: the first folder of projectFolderNames() that holds it, else
// where the CLI will write it. Looks only under `projectsRoot`.
QString transcriptPath(const QString& projectsRoot, const QString& cwd, const QString& realCwd,
                       const QString& sessionId);
// Where the CLI keeps transcripts: <configDir>/projects for an account with its own folder; otherwise
// the folder the CLI falls back to ($CLAUDE_CONFIG_DIR inherited by the child, else ~/.claude).
QString projectsRoot(const std::optional<QString>& configDir = std::nullopt);

// The project's transcripts under `projectsRoot`, from every folder of projectFolderNames(), newest first;
// a session found in two of them is listed once, from the first.
QList<ResumableSession> sessions(const QString& alias, const QString& cwd, const QString& realCwd,
                                 const QString& projectsRoot);
// The conversation of a transcript: user and assistant rows (and tool rows when `includeTools`), the
// last `cap` user and assistant rows with what lies between them. A transcript over the size cap
// gives its newest whole lines that fit, after a note row saying that older history was left out.
QList<ChatMessage> loadMessages(const QString& path, int cap, bool includeTools);
// The note row put first when older history was left out.
QString olderHistoryOmittedNote();
// The first words the user typed, cleaned as a title; absent for a file over the size cap.
std::optional<QString> firstUserMessage(const QString& path);

// True when `path` names a regular ".jsonl" file (not a link) inside `root`.
bool isDeletableSessionFile(const QString& path, const QString& root);
// Moves a deletable transcript to the Trash; false when refused or when the move fails.
bool deleteFile(const QString& path, const QString& root);

} // namespace ClaudeSessionHistory
