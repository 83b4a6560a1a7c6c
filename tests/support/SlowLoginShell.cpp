#include "SlowLoginShell.h"

#include "TempHome.h"

#include <QFile>

namespace SlowLoginShell {

QString write(const TempHome& home, const QString& answer, int delayMs)
{
    const QString seconds = QString::number(delayMs / 1000.0, 'f', 3);
    const QByteArray script =
        "#!/bin/sh\nsleep " + seconds.toLatin1() + "\nprintf '%s\\n' '" + answer.toUtf8() + "'\n";
    const QString path = home.writeFile(QStringLiteral("bin/slow-login-shell"), script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace SlowLoginShell
