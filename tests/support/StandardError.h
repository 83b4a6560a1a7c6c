#pragma once
// What the process writes to its standard error while one lives: the words vorn says where no window is
// left to say them.

#include "support/TempHome.h"

#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

class StandardError {
public:
    StandardError()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardError() { restore(); }
    StandardError(const StandardError&) = delete;
    StandardError& operator=(const StandardError&) = delete;

    // The lines written so far, from any thread.
    QStringList lines()
    {
        std::fflush(stderr);
        return QString::fromLocal8Bit(TempHome::readFile(m_file.fileName())).split(u'\n', Qt::SkipEmptyParts);
    }
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
