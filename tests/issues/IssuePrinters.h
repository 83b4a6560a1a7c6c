#pragma once
// Readable GoogleTest output for the texts and records of the issue tracker.

#include <issues/IssueDocument.h>
#include <issues/IssueStatus.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const IssueStatus& status, std::ostream* os)
{
    *os << "IssueStatus(" << int(status.kind()) << ", \"" << status.word().toStdString() << "\")";
}

inline void PrintTo(const IssueDocument::Ref& ref, std::ostream* os)
{
    *os << "Ref(" << ref.id.toStdString() << (ref.struck ? ", struck)" : ")");
}

inline void PrintTo(const IssueDocument::StatusCell& cell, std::ostream* os)
{
    *os << "StatusCell(token \"" << cell.token.toStdString() << "\", word \"" << cell.word.toStdString()
        << "\", note \"" << cell.note.toStdString() << "\")";
}

inline void PrintTo(const IssueDocument::Field& field, std::ostream* os)
{
    *os << "Field(" << field.key.toStdString() << " = " << field.value.toStdString() << " / "
        << field.rawValue.toStdString() << ")";
}

// The bytes of a file under tests/data/issues/.
inline QByteArray issueFixture(const QString& name)
{
    QFile file(qEnvironmentVariable("VORN_TEST_DATA") + QStringLiteral("/issues/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
