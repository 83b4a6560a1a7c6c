/*
 * Sets up an issue folder with two starter texts and derives issue keys from names. create() makes
 * the folder, then passes the texts of readme() and board() to writeIfAbsent(), README.md first,
 * and stops at the first failure. What was made before a failure stays, so calling it again adds
 * just what is lacking. The key helpers stand apart from this: suggestedKey() builds on words(),
 * normalizedKey() reduces typed text, and create() uses the key as it is given.
 */
#include "IssueScaffold.h"

#include <core/storage/ProcessUmask.h>
#include <markdown/MarkdownFileWriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// The key stands wherever "@KEY@" is written.
constexpr QStringView readmeText = uR"__(# 이슈 관리 규칙

이슈 1건 = 파일 1개. 전체 현황은 [BOARD.md](BOARD.md)에서 본다.

## 파일 이름

```
@KEY@-<번호>-<영문-슬러그>.md
예) @KEY@-001-first-thing-to-do.md
```

번호는 재사용하지 않는다. 취소된 이슈도 번호를 비워두고 `cancelled`로 남긴다.

## 번호 대역

마일스톤이 정해지면 마일스톤마다 쓸 번호 대역을 여기에 적는다. 예) `001–009` = M0
정하기 전까지는 `001`부터 차례로 쓴다.

| 대역 | 마일스톤 |
|---|---|
| 001– | (미정) |

## 선행 · 후행 적는 법

**번호는 백틱으로 적는다.** 여러 개면 ` · `로 잇는다:

```
| 선행 | `@KEY@-002` · `@KEY@-005` |
| 후행 | `@KEY@-011` |
```

마크다운 링크는 링크 글자가 번호 그대로일 때만 번호로 읽힌다: [@KEY@-002](@KEY@-002-….md)
링크 글자가 제목이면([먼저 이것부터](@KEY@-002-….md)) 번호로 읽히지 않고 없는 이슈를 조용히 가리킨다.
관계는 틀려도 아무것도 깨지지 않으니 이런 실수는 저절로 드러나지 않는다.

**관계는 양쪽에 적는다.** A의 `후행`에 B를 적었으면 B의 `선행`에도 A가 있어야 한다.
한쪽에만 적힌 관계는 이슈 창이 깨진 관계로 센다(헤더의 주황색 숫자, 누르면 빈 칸 목록이 펼쳐진다).

**풀린 선행은 지우지 말고 취소선**으로 남긴다: `~~@KEY@-002~~`
무엇을 기다렸는지 기록이 남고, 앱은 취소선을 "이제 안 막는다"로 읽는다.

## 상태

| 값 | 뜻 |
|---|---|
| `todo` | 착수 전 |
| `doing` | 진행 중 — **동시에 3개를 넘기지 않는다** |
| `blocked` | 선행 이슈나 외부 답변 대기 |
| `review` | 구현 완료, 검증 중 |
| `done` | 수용 기준 전부 충족 |
| `cancelled` | 하지 않기로 결정. 이유를 남긴다 |

## 영역

프로젝트에 맞게 고친다. 예) `research` · `backend` · `frontend` · `app` · `infra` · `content` · `biz`

## 우선순위

| 값 | 뜻 |
|---|---|
| P0 | 이게 막히면 다른 일을 못 한다 |
| P1 | 출시에 필요하다 |
| P2 | 출시 후에 해도 된다 |

## 추천 모델 · 추천 Effort

이슈마다 알맞은 크기가 있다. 모든 일을 가장 큰 모델과 가장 높은 effort로 돌리면 난이도와 상관없이 토큰과 시간이 든다.
그래서 이슈마다 표에 어떤 세션이 돌릴지 적어 둔다.
값은 입력창의 모델 선택과 "추론 강도(effort)" 선택에 보이는 이름 그대로 쓴다.

| 칸 | 쓸 수 있는 값 |
|---|---|
| `추천 모델` | `Haiku` · `Sonnet` · `Opus` · `Fable` |
| `추천 Effort` | `Low` · `Medium` · `High` · `X-High` · `Max` · `Ultracode` |

고르는 기준:

| 일감의 성격 | 모델 | Effort |
|---|---|---|
| 자리도 방법도 이미 정해져 있다(문구 수정·파일 이동·기계적 반복) | `Haiku` | `Low` |
| 범위가 좁고 방법이 보인다(정해진 파일에 구현·테스트 추가) | `Sonnet` | `Medium` |
| 여러 파일에 걸치거나 원인을 먼저 찾아야 한다(설계·리팩터링·버그 추적) | `Opus` | `High` |
| 틀리면 사람이 다친다(보안 경계·권한·데이터 유실·되돌리기 어려운 변경) | `Opus` | `X-High` |
| 답이 여러 갈래라 조사부터 해야 한다(기술 선택·큰 설계) | `Opus` | `Max` 또는 `Ultracode` |

`Fable`은 아직 충분히 써 보지 않아 기준표에 자리를 정하지 못했다.
써 보고 자리가 잡히면 표에 넣는다.

- 모르면 `—`로 둔다. 템플릿의 기본값도 `—`다. 손대지 않은 칸은 적힌 그대로 파일에 들어가기 때문이다.
- 애매하면 한 단계 낮게 적고, 올려야 했다면 무엇이 부족했는지 `## 결정 기록`에 남긴다.
- 빈 칸은 "아무거나"가 아니다. 세션은 앱 기본값(모델 `Opus`, effort `Medium`)이나 프로젝트의 `.claude/settings.json`으로 시작한다.
- 추천이지 제약이 아니다. 세션을 여는 사람이 입력창의 선택기에서 정한다.
- 이슈를 쪼개면 추천도 쪼갠다. 조사와 구현을 한 이슈로 묶으면 `Opus`/`X-High`지만, 쪼개면 구현 쪽은 `Sonnet`/`Medium`에서 끝난다.

## 이슈 템플릿

```markdown
# @KEY@-XXX · 제목

| 항목 | 값 |
|---|---|
| 상태 | `todo` |
| 영역 | backend |
| 우선순위 | P1 |
| 마일스톤 | M0 |
| 추정 | 3d |
| 추천 모델 | — |
| 추천 Effort | — |
| 선행 | — |
| 후행 | — |

## 배경
왜 필요한가. 어떤 문서·결정에서 나왔는가.

## 할 일
- [ ] 항목

## 수용 기준
- [ ] 무엇이 충족되면 done인가. 검증 가능한 문장으로 쓴다.

## 결정 기록
작업하며 남긴다. 날짜와 함께.
```

## 운영 규칙

1. **상태를 바꾸면 BOARD.md도 같이 고친다.** 보드가 현황의 기준이다.
2. **작업을 마치면 체크박스를 그 자리에서 갱신한다.**
   나중에 몰아서 고치지 않는다.
   - 끝낸 항목은 체크하고 결론을 한 줄 붙인다.
   - 일부만 된 항목은 ⚠︎를 붙이고 무엇이 빠졌는지 적는다.
   - 필요 없어 뺀 항목은 취소선을 긋고 이유를 적은 뒤 체크한다.
   - 다른 이슈로 넘긴 항목은 체크하지 않고 어디로 갔는지 적는다.
3. **범위가 바뀌면 수용 기준부터 고친다.**
   취소한 기능이 수용 기준에 남아 있으면 이슈는 영영 닫히지 않는다.
4. `research` 이슈는 **결론을 결정 기록에 남기고 done** 처리한다. 결론이 없으면 done이 아니다.
5. 이슈가 하루 만에 안 끝날 것 같으면 쪼갠다.
6. 새 이슈는 번호 대역 안에서 다음 번호를 쓴다. 보드에만 있던 항목은 착수할 때 파일을 만든다.
7. **`선행`·`후행`은 양쪽에 적는다** (위 "선행 · 후행 적는 법").
   이슈 창의 "새 이슈"에서 "+"로 번호를 고르면 잘못 적을 일이 없다.
8. **`추천 모델`·`추천 Effort`를 이슈를 만들 때 같이 적는다** (위 "추천 모델 · 추천 Effort").
   모르면 "—", 애매하면 한 단계 낮게 적고,
   세션을 다르게 돌려야 했다면 "## 결정 기록"에 한 줄 남긴다.

### 진행 점검

```bash
# 상태와 체크박스가 어긋난 이슈 찾기
for f in issues/@KEY@-*.md; do
  printf '%s  완료 %s  미완 %s\n' "$(basename "$f")" \
    "$(grep -c '^- \[x\]' "$f")" "$(grep -c '^- \[ \]' "$f")"
done
```

`done` 인데 미완이 남아 있거나, `doing` 인데 완료가 0이면 둘 중 하나가 틀린 것이다.)__";

// `present` is not a failure: create() carries on and merely reports that file as not written.
enum class WriteResult { written, present, failed };

// Writes only when no item, not even a dangling link, has the name: an existing file is the user's. The
// file appears whole or not at all, so a scaffold cut short by a full disk is finished by the next try.
WriteResult writeIfAbsent(const QString& path, const QString& text)
{
    // exists() follows links and is false for a dangling one, so isSymLink() has to be asked as
    // well.
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return WriteResult::present;
    // The permissions an ordinary new file would get: with a umask of 022 this is 0644.
    const auto written = MarkdownFileWriter::writeNew(path, text.toUtf8(), 0666 & ~processUmask());
    if (written)
        return WriteResult::written;
    // A new QFileInfo, because `info` may answer from its cache. If something else created the
    // file between the first check and the write, the refused write counts as `present` and not as
    // a failure.
    const QFileInfo after(path);
    return after.exists() || after.isSymLink() ? WriteResult::present : WriteResult::failed;
}

} // namespace

namespace IssueScaffold {

QString readme(const QString& key)
{
    // Replaces each marker in a copy, in the file name examples, the template and the shell
    // snippet alike. The key goes in unchanged, so any tidying with normalizedKey() has to happen
    // before.
    return readmeText.toString().replace(u"@KEY@"_s, key);
}

QString board(const QString& projectName)
{
    // One entry per line, with QString() for a blank one; the join below puts no line break after
    // the last. The project name is inserted as it stands, without Markdown escaping.
    const QStringList lines = {
        u"# 이슈 보드"_s,
        QString(),
        u"> 규칙은 [README.md](README.md) · 이슈 1건 = 파일 1개"_s,
        QString(),
        u"**프로젝트** — "_s + projectName,
        QString(),
        u"## 요약"_s,
        QString(),
        u"| 상태 | 개수 |"_s,
        u"|---|---|"_s,
        u"| `todo` | 0 |"_s,
        u"| `doing` | 0 |"_s,
        u"| `blocked` | 0 |"_s,
        u"| `review` | 0 |"_s,
        u"| `done` | 0 |"_s,
        QString(),
        u"**지금 할 것** — (아직 없음)"_s,
        QString(),
        u"---"_s,
        QString(),
        // The milestone the README's template writes, so an issue made from it has a table to join.
        u"## M0"_s,
        QString(),
        u"| ID | 제목 | 영역 | 우선 | 추정 | 상태 |"_s,
        u"|---|---|---|---|---|---|"_s,
        QString(),
        u"---"_s,
        QString(),
        u"## 마일스톤 미배정"_s,
        QString(),
        u"| ID | 제목 | 영역 | 우선 | 추정 | 상태 |"_s,
        u"|---|---|---|---|---|---|"_s,
        QString(),
        u"---"_s,
        QString(),
        u"## 파일이 없는 이슈"_s,
        QString(),
        u"위 표에서 **링크가 걸리지 않은 항목**은 아직 파일이 없다."_s,
        u"착수할 때 [README.md](README.md)의 템플릿으로 만들고, 이 보드에 링크를 건다."_s,
    };
    return lines.join(u'\n');
}

Outcome create(const QString& projectPath, const QString& folderName, const QString& key,
               const QString& projectName)
{
    // Folds doubled slashes and "." or ".." parts, so "/p/" and "issues" give "/p/issues". This
    // cleaned path is also the one reported in the outcome.
    const QString folder = QDir::cleanPath(projectPath + u'/' + folderName);
    std::error_code error;
    // Makes missing parent folders too, and a folder that already exists is no error. The overload
    // with an error code reports failures of the file system through `error` where the other would
    // throw.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()),
                                        error);
    // Checks the result itself, so that a plain file standing at this path is reported here and
    // not later as a failed README.md. A link to a folder passes, as isDir() follows it.
    if (!error && !QFileInfo(folder).isDir())
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        return Outcome::failed(u"폴더를 만들지 못했습니다: "_s + QString::fromStdString(error.message()));

    // `present` passes this test just like `written`. If BOARD.md then fails, README.md stays, and
    // the next call finds it present and goes straight on to the board.
    const WriteResult readmeResult = writeIfAbsent(folder + u"/README.md"_s, readme(key));
    if (readmeResult == WriteResult::failed)
        return Outcome::failed(u"README.md를 쓰지 못했습니다"_s);
    const WriteResult boardResult = writeIfAbsent(folder + u"/BOARD.md"_s, board(projectName));
    if (boardResult == WriteResult::failed)
        return Outcome::failed(u"BOARD.md를 쓰지 못했습니다"_s);
    // Both flags are false when the two files were there already; the outcome is still `created`.
    return Outcome::created(folder, readmeResult == WriteResult::written,
                            boardResult == WriteResult::written);
}

QStringList words(const QString& name)
{
    // Without a slash lastIndexOf() gives -1 and the whole name is used. A name ending in a slash
    // leaves nothing, so there are no words and suggestedKey() falls back to "ISS".
    const QString last = name.mid(name.lastIndexOf(u'/') + 1);
    QStringList result;
    QString current;
    bool previousLower = false;
    for (QChar c : last) {
        const char16_t u = c.unicode();
        const bool upper = u >= u'A' && u <= u'Z';
        const bool lower = u >= u'a' && u <= u'z';
        if (upper || lower) {
            // Splits only where a capital follows a small letter, so a run of capitals sticks to
            // what comes after it: "myHTTPServer" gives "my" and "HTTPServer". The test for an
            // empty `current` matters after a separator, where previousLower may still be true
            // from the word before: in "a-B" it prevents an empty word.
            if (upper && !current.isEmpty() && previousLower) {
                result.append(current);
                current.clear();
            }
            current += c;
            previousLower = lower;
            continue;
        }
        // Any other character, digits and non-ASCII letters included, ends the word and is
        // dropped: "web2app" gives "web" and "app".
        if (!current.isEmpty()) {
            result.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

QString suggestedKey(const QString& name)
{
    const QStringList w = words(name);
    // Takes the first letters of at most three words: "red-green-blue-app" gives "RGB", "myTool"
    // gives "MT". words() returns no empty word, so at(0) is valid.
    if (w.size() >= 2) {
        QString initials;
        for (qsizetype i = 0; i < w.size() && i < 3; ++i)
            initials += w[i].at(0);
        if (initials.size() > 1)
            return initials.toUpper();
    }
    // A single word gives up to three letters: "tracker" becomes "TRA" and "go" stays "GO". One
    // lone letter, or a name without ASCII letters, ends at the fixed key below.
    if (!w.isEmpty() && w[0].size() >= 2)
        return w[0].left(3).toUpper();
    return u"ISS"_s;
}

QString normalizedKey(const QString& typed)
{
    QString result;
    for (QChar c : typed) {
        const char16_t u = c.unicode();
        // Dashes must go because IssueNumbering::parse() ends the prefix at the first one: an id
        // "my-app-001" would be refused, as "app" is not a number. "my-app 2" becomes "MYAPP2".
        // The result may be empty; there is no fallback here as in suggestedKey().
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            result += c;
    }
    return result.toUpper();
}

} // namespace IssueScaffold
