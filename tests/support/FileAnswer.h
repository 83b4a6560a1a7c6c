#pragma once
// A file question put through `Dialogs::current()` as a view puts it, and waited for until it is answered:
// whether an answer came within the wait, and what it was. The answer is kept apart from the caller's
// stack, so a question answered after the wait writes nowhere it should not.

#include "support/Wait.h"

#include <ui/kit/Dialogs.h>

#include <QStringList>
#include <memory>
#include <optional>

template <typename T> struct FileAnswer {
    bool came = false;
    T value{};
};

namespace FileAnswers {

template <typename T, typename Ask> FileAnswer<T> waitFor(const Ask& ask, int timeoutMs)
{
    auto answer = std::make_shared<FileAnswer<T>>();
    ask([answer](const T& value) {
        answer->came = true;
        answer->value = value;
    });
    TestWait::until([&] { return answer->came; }, timeoutMs);
    return *answer;
}

inline FileAnswer<std::optional<QString>> folder(QWidget* parent, const FileQuestion& question,
                                                 int timeoutMs = TestWait::defaultTimeoutMs)
{
    return waitFor<std::optional<QString>>(
        [&](auto answered) { Dialogs::current().chooseFolder(parent, question, answered); }, timeoutMs);
}

inline FileAnswer<QStringList> files(QWidget* parent, const FileQuestion& question,
                                     int timeoutMs = TestWait::defaultTimeoutMs)
{
    return waitFor<QStringList>(
        [&](auto answered) { Dialogs::current().chooseFiles(parent, question, answered); }, timeoutMs);
}

inline FileAnswer<std::optional<QString>> saveFile(QWidget* parent, const FileQuestion& question,
                                                   int timeoutMs = TestWait::defaultTimeoutMs)
{
    return waitFor<std::optional<QString>>(
        [&](auto answered) { Dialogs::current().chooseSaveFile(parent, question, answered); }, timeoutMs);
}

} // namespace FileAnswers
