/*
 * Maps an errno value to a fixed Korean sentence, so the wording does not follow the machine's
 * locale. Codes with no sentence of their own fall through to a general one that carries the
 * symbol or the number in brackets.
 */
#include "core/storage/SystemErrorText.h"

#include <cerrno>
#include <cstring>

namespace SystemErrorText {

QString describe(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("디스크에 남은 공간이 없습니다");
    case EDQUOT:
        return QStringLiteral("디스크 사용 한도를 넘었습니다");
    case EFBIG:
        return QStringLiteral("파일이 허용된 크기를 넘습니다");
    case EACCES:
        return QStringLiteral("권한이 없습니다");
    case EPERM:
        return QStringLiteral("허용되지 않은 작업입니다");
    case EROFS:
        return QStringLiteral("읽기 전용 디스크라 쓸 수 없습니다");
    case ENOENT:
        return QStringLiteral("파일이나 폴더가 없습니다");
    case ENOTDIR:
        return QStringLiteral("경로 중간에 폴더가 아닌 것이 있습니다");
    case EISDIR:
        return QStringLiteral("파일이 아니라 폴더입니다");
    case EIO:
        return QStringLiteral("디스크 입출력 오류가 났습니다");
    case ENAMETOOLONG:
        return QStringLiteral("경로나 파일 이름이 너무 깁니다");
    // The limit of one process (EMFILE) and that of the whole system (ENFILE) read the same to the
    // user.
    case EMFILE:
    case ENFILE:
        return QStringLiteral("열린 파일이 너무 많습니다");
    case ELOOP:
        return QStringLiteral("심볼릭 링크가 고리를 이룹니다");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("다른 프로그램이 쓰고 있습니다");
    case ENOMEM:
        return QStringLiteral("메모리가 부족합니다");
    case EXDEV:
        return QStringLiteral("다른 디스크로는 옮길 수 없습니다");
    case EEXIST:
        return QStringLiteral("같은 이름이 이미 있습니다");
    case ESTALE:
        return QStringLiteral("네트워크 디스크의 파일이 더 이상 유효하지 않습니다");
    default:
        break;
    }
    // The name is null for a number the C library does not know, and the number is shown instead:
    // EPIPE ends in "(EPIPE)", -1 in "(errno -1)".
    const char* symbol = error > 0 ? ::strerrorname_np(error) : nullptr;
    return QStringLiteral("시스템 오류가 났습니다(") +
           (symbol ? QString::fromLatin1(symbol) : QStringLiteral("errno ") + QString::number(error)) +
           QLatin1Char(')');
}

} // namespace SystemErrorText
